# Drawing of each view mode beside the plain drawing; needs an X server (run under xvfb-run).
if(TARGET io AND TARGET view)
  find_package(Qt5 REQUIRED COMPONENTS Test)
  add_executable(bench_draw_modes ${CMAKE_CURRENT_LIST_DIR}/bench_draw_modes.cpp)
  target_link_libraries(bench_draw_modes PRIVATE io view Qt5::Widgets Qt5::Test OpenGL::GL)
  wireviewer_warnings(bench_draw_modes)
endif()
