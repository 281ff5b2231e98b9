# Model construction (sampling and sweep) beside writing the same bytes into fresh memory.
add_executable(bench_model_construction ${CMAKE_CURRENT_LIST_DIR}/bench_model_construction.cpp)
target_link_libraries(bench_model_construction PRIVATE geometry)
set_target_properties(bench_model_construction PROPERTIES AUTOMOC OFF)
wireviewer_warnings(bench_model_construction)
# The straightforward row builds its tubes with the tests' step-by-step reference.
target_include_directories(bench_model_construction PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
