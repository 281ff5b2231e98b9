# Loading with every core: beside VTK's spline and tube filters, by cores, cold and warm, scaling.
add_executable(bench_parallel_load ${CMAKE_CURRENT_LIST_DIR}/bench_parallel_load.cpp)
target_link_libraries(bench_parallel_load PRIVATE io geometry)
target_compile_definitions(bench_parallel_load PRIVATE WIREVIEWER_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
set_target_properties(bench_parallel_load PROPERTIES AUTOMOC OFF)
wireviewer_warnings(bench_parallel_load)
