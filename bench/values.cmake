# Values on the smooth curves at tractogram scale: distance, arc length, curvature. No display.
add_executable(bench_values ${CMAKE_CURRENT_LIST_DIR}/bench_values.cpp)
target_link_libraries(bench_values PRIVATE geometry)
set_target_properties(bench_values PROPERTIES AUTOMOC OFF)
wireviewer_warnings(bench_values)
