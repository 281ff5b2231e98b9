# The rasteriser of large sets on whole-brain tractograms beside OpenGL's lines of the same
# points; needs an X server for that baseline (run under xvfb-run).
if(TARGET view_raster)
  find_package(Qt5 REQUIRED COMPONENTS Gui)
  add_executable(bench_render ${CMAKE_CURRENT_LIST_DIR}/bench_render.cpp)
  target_link_libraries(bench_render PRIVATE view_raster Qt5::Gui OpenGL::GL)
  wireviewer_warnings(bench_render)
endif()
