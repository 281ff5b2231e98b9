# The dissection on large sets: the curve index beside the store's load, moving a sphere, and a
# length selection beside MRtrix3's tckedit, and a choice of groups redrawn beside the plain frame.
if(TARGET io AND TARGET view_raster)
  add_executable(bench_dissection ${CMAKE_CURRENT_LIST_DIR}/bench_dissection.cpp)
  target_link_libraries(bench_dissection PRIVATE io view_raster)
  set_target_properties(bench_dissection PROPERTIES AUTOMOC OFF)
  wireviewer_warnings(bench_dissection)
endif()
