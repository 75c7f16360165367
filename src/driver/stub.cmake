# The setup stub: a small, statically linked Win32 GUI program. Its entry
# point lives in the driver folder but belongs to the executable alone.
set(ux_stub_main ${CMAKE_CURRENT_SOURCE_DIR}/driver/uxSetupStub.cpp
                 ${CMAKE_CURRENT_SOURCE_DIR}/driver/uxStubRuntime.cpp)
get_target_property(ux_driver_srcs ux_driver SOURCES)
list(REMOVE_ITEM ux_driver_srcs ${ux_stub_main})
set_target_properties(ux_driver PROPERTIES SOURCES "${ux_driver_srcs}")
target_link_libraries(ux_driver PUBLIC shell32 ole32 advapi32)
target_link_libraries(ux_ui PUBLIC shell32 ole32)

add_executable(uxSetupStub WIN32 ${ux_stub_main} ${CMAKE_CURRENT_SOURCE_DIR}/resources/uxSetupStub.rc)
set_target_properties(uxSetupStub PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/src)
target_link_libraries(uxSetupStub PRIVATE ux_driver)
target_include_directories(uxSetupStub PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/resources)
# Small: optimised for size, unused sections dropped, symbols stripped.
set(ux_small -Os -ffunction-sections -fdata-sections)
target_compile_options(uxSetupStub PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${ux_small}>)
foreach(lib ux_base ux_storage ux_install ux_ui ux_compsetup ux_driver)
  get_target_property(kind ${lib} TYPE)
  if(NOT kind STREQUAL "INTERFACE_LIBRARY")
    target_compile_options(${lib} PRIVATE ${ux_small})
  endif()
endforeach()
target_link_options(uxSetupStub PRIVATE -static -Wl,--gc-sections -s)
