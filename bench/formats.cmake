# Reading speed of the .tck and .trk readers beside nibabel's loader of the same files.
if(TARGET io)
  add_executable(bench_formats ${CMAKE_CURRENT_LIST_DIR}/bench_formats.cpp)
  target_link_libraries(bench_formats PRIVATE io)
  target_compile_definitions(bench_formats PRIVATE WIREVIEWER_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set_target_properties(bench_formats PROPERTIES AUTOMOC OFF)
  wireviewer_warnings(bench_formats)
endif()
