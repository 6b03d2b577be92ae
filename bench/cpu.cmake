# The 6502 core's speed in emulated cycles per second.
add_executable(tavro-bench-cpu ${CMAKE_CURRENT_LIST_DIR}/cpu_speed.cpp)
target_link_libraries(tavro-bench-cpu PRIVATE tavro_sim_cpu)
target_compile_definitions(tavro-bench-cpu PRIVATE
  TAVRO_TEST_DATA="${TAVRO_TEST_DATA}")

# The resident transfer program's own speed on the virtual C64.
add_executable(tavro-bench-resident ${CMAKE_CURRENT_LIST_DIR}/resident_speed.cpp)
target_link_libraries(tavro-bench-resident PRIVATE tavro_sim tavro_link)
add_dependencies(tavro-bench-resident resident)

# The virtual C64 with its VIC on, in C64 seconds per wall second.
add_executable(tavro-bench-sim ${CMAKE_CURRENT_LIST_DIR}/sim_speed.cpp)
target_link_libraries(tavro-bench-sim PRIVATE tavro_sim tavro_host)

# tavro-run end to end, in C64 seconds per wall second.
add_executable(tavro-bench-run ${CMAKE_CURRENT_LIST_DIR}/run_speed.cpp)
target_link_libraries(tavro-bench-run PRIVATE tavro_run_tool tavro_headless tavro_host)
