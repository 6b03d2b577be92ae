# Port backends for the link: the parallel port through ppdev, and the cable
# over a Unix socket with both of its ends.
add_library(tavro_ports STATIC
  ${TAVRO_ROOT}/platform/parport_port.cpp
  ${TAVRO_ROOT}/platform/socket_port.cpp
  ${TAVRO_ROOT}/platform/socket_cable_server.cpp)
target_link_libraries(tavro_ports PUBLIC tavro_platform)

# A demonstration far end for the socket cable, used by the port tests; not
# installed.
add_executable(tavro-cable-client ${TAVRO_ROOT}/platform/tavro_cable_client.cpp)
target_link_libraries(tavro-cable-client PRIVATE tavro_ports)
