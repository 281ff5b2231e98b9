# Control points on the compact store beside the same frames without them.
if(TARGET view_raster)
  add_executable(bench_store_points ${CMAKE_CURRENT_LIST_DIR}/bench_store_points.cpp)
  target_link_libraries(bench_store_points PRIVATE view_raster)
  set_target_properties(bench_store_points PROPERTIES AUTOMOC OFF)
  wireviewer_warnings(bench_store_points)
endif()
