# The uninstaller, uxUninst.exe: a small, statically linked Win32 GUI
# program beside the stub, built the same way (see driver/stub.cmake for
# why the size flags and the win32 thread model's runtime).
set(ux_uninst_main ${CMAKE_CURRENT_SOURCE_DIR}/uninstall/uxUninstWinMain.cpp)
get_target_property(ux_uninstall_srcs ux_uninstall SOURCES)
list(REMOVE_ITEM ux_uninstall_srcs ${ux_uninst_main})
set_target_properties(ux_uninstall PROPERTIES SOURCES "${ux_uninstall_srcs}")

# The same trims of the C++ runtime as the stub's: a source compiled into the
# program, not a dependency on the driver.
set(ux_uninst_runtime ${CMAKE_CURRENT_SOURCE_DIR}/driver/uxStubRuntime.cpp)
add_executable(uxUninst WIN32 ${ux_uninst_main} ${ux_uninst_runtime} ${CMAKE_CURRENT_SOURCE_DIR}/resources/uxUninst.rc)
set_target_properties(uxUninst PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/src)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/resources/uxUninst.rc PROPERTIES OBJECT_DEPENDS "${ux_res_files}")
target_link_libraries(uxUninst PRIVATE ux_uninstall)
target_include_directories(uxUninst PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/resources)

set(ux_uninst_small -Os -ffunction-sections -fdata-sections -flto -ffat-lto-objects)
target_compile_options(uxUninst PRIVATE ${ux_uninst_small})
target_compile_options(ux_uninstall PRIVATE ${ux_uninst_small})
target_link_options(uxUninst PRIVATE -static -Os -flto -flto-partition=one -fuse-linker-plugin -Wl,--gc-sections
                    -Wl,--no-insert-timestamp -s)
if(DEFINED ux_win32_runtime_dir AND NOT ux_win32_runtime_dir STREQUAL ux_libgcc_dir
   AND EXISTS ${ux_win32_runtime_dir}/libstdc++.a)
  target_link_options(uxUninst PRIVATE -L${ux_win32_runtime_dir})
endif()

# A packed setup's engine is also its uninstaller: started by a loader that
# carries no package, it runs the uninstaller's code (uxUninstMain.h).
foreach(engine uxSetupEngine uxSetupEngineLite uxSetupEngineLiteLzma)
  if(TARGET ${engine})
    target_link_libraries(${engine} PRIVATE ux_uninstall)
  endif()
endforeach()
