# Parsing speed of the curve file reader beside a bare from_chars loop and stream extraction.
add_executable(bench_parse ${CMAKE_CURRENT_LIST_DIR}/bench_parse.cpp)
target_link_libraries(bench_parse PRIVATE io)
set_target_properties(bench_parse PROPERTIES AUTOMOC OFF)
wireviewer_warnings(bench_parse)
