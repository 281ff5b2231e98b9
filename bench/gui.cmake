# The load, memory, drawing and group benchmarks. They need the viewer (Qt, QGLViewer, OpenGL);
# the drawing and group benchmarks need an X server (run them under xvfb-run).
if(WIREVIEWER_BUILD_GUI)
  find_package(Qt5 REQUIRED COMPONENTS Test)

  add_executable(bench_load_memory ${CMAKE_CURRENT_LIST_DIR}/bench_load_memory.cpp)
  target_link_libraries(bench_load_memory PRIVATE io view Qt5::Widgets)
  wireviewer_warnings(bench_load_memory)

  foreach(name bench_draw bench_group)
    add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
    target_link_libraries(${name} PRIVATE io view Qt5::Widgets Qt5::Test OpenGL::GL)
    wireviewer_warnings(${name})
  endforeach()
  # The group benchmark opens a group in the program's window too.
  target_link_libraries(bench_group PRIVATE app)
endif()
