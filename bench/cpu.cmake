# The 6502 core's speed in emulated cycles per second.
add_executable(tavro-bench-cpu ${CMAKE_CURRENT_LIST_DIR}/cpu_speed.cpp)
target_link_libraries(tavro-bench-cpu PRIVATE tavro_sim_cpu)
target_compile_definitions(tavro-bench-cpu PRIVATE
  TAVRO_CPU_TESTS="${TAVRO_ROOT}/../shared/reference/cpu-tests")
