# Values on the smooth curves at tractogram scale: distance, arc length, curvature, worked out
# in the process and by wire-snapshot beside its plain picture (which needs a display).
add_executable(bench_values ${CMAKE_CURRENT_LIST_DIR}/bench_values.cpp)
target_link_libraries(bench_values PRIVATE geometry io)
set_target_properties(bench_values PROPERTIES AUTOMOC OFF)
wireviewer_warnings(bench_values)
if(WIREVIEWER_BUILD_GUI)
  target_compile_definitions(bench_values PRIVATE WIRE_SNAPSHOT_PROGRAM="$<TARGET_FILE:wire-snapshot>")
  add_dependencies(bench_values wire-snapshot)
endif()
