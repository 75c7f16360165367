# The setup stub: a small, statically linked Win32 GUI program. Its entry
# point lives in the driver folder but belongs to the executable alone.
set(ux_stub_main ${CMAKE_CURRENT_SOURCE_DIR}/driver/uxSetupStub.cpp
                 ${CMAKE_CURRENT_SOURCE_DIR}/driver/uxStubRuntime.cpp
                 ${CMAKE_CURRENT_SOURCE_DIR}/driver/uxStubZlib.c)
get_target_property(ux_driver_srcs ux_driver SOURCES)
list(REMOVE_ITEM ux_driver_srcs ${ux_stub_main})
set_target_properties(ux_driver PROPERTIES SOURCES "${ux_driver_srcs}")
target_link_libraries(ux_driver PUBLIC shell32 ole32 advapi32)
target_link_libraries(ux_ui PUBLIC shell32 ole32)

add_executable(uxSetupStub WIN32 ${ux_stub_main} ${CMAKE_CURRENT_SOURCE_DIR}/resources/uxSetupStub.rc)
set_target_properties(uxSetupStub PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/src)
# The resource compiler reports no dependencies: rebuild when a file it embeds changes.
file(GLOB ux_res_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/resources/*.ico
     ${CMAKE_CURRENT_SOURCE_DIR}/resources/*.avi ${CMAKE_CURRENT_SOURCE_DIR}/resources/*.manifest
     ${CMAKE_CURRENT_SOURCE_DIR}/resources/*.rc ${CMAKE_CURRENT_SOURCE_DIR}/resources/*.h)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/resources/uxSetupStub.rc PROPERTIES OBJECT_DEPENDS "${ux_res_files}")
target_link_libraries(uxSetupStub PRIVATE ux_driver)
target_include_directories(uxSetupStub PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/resources)
# Small. The libraries are compiled for size and also carry their
# intermediate code (fat LTO objects: the test programs link them as usual),
# so that the stub's link-time optimisation keeps only the functions the
# stub reaches. Without it the linker keeps every function of every object
# it pulls in, since each object's unwind table refers to all of them.
# -ffunction-sections/-fdata-sections let --gc-sections drop the rest.
set(ux_small -Os -ffunction-sections -fdata-sections -flto -ffat-lto-objects)
target_compile_options(uxSetupStub PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${ux_small}>)
foreach(lib ux_base ux_storage ux_install ux_ui ux_compsetup ux_driver)
  get_target_property(kind ${lib} TYPE)
  if(NOT kind STREQUAL "INTERFACE_LIBRARY")
    target_compile_options(${lib} PRIVATE ${ux_small})
  endif()
endforeach()
# One partition: the optimiser sees the whole stub at once, which is also
# the smallest result (GCC 12 fails on split partitions together with the
# std::string instantiation in uxStubRuntime.cpp).
target_link_options(uxSetupStub PRIVATE -static -Os -flto -flto-partition=one -fuse-linker-plugin -Wl,--gc-sections -Wl,--no-insert-timestamp -s)

# The stub starts no threads and locks only through ux::TLock, so it links
# the C++ runtime built for the win32 thread model where the toolchain has
# it: the posix model's runtime brings the whole pthread layer (28 KB) for
# its internal locks. (std::mutex in the stub would bring that layer back;
# std::thread would not link.)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
                OUTPUT_VARIABLE ux_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(ux_libgcc_dir "${ux_libgcc}" DIRECTORY)
string(REGEX REPLACE "-posix$" "-win32" ux_win32_runtime_dir "${ux_libgcc_dir}")
if(NOT ux_win32_runtime_dir STREQUAL ux_libgcc_dir AND EXISTS ${ux_win32_runtime_dir}/libstdc++.a)
  target_link_options(uxSetupStub PRIVATE -L${ux_win32_runtime_dir})
endif()

# The smaller stub: the same program without the component setup (its code,
# dialogs and animation), for packages that name no components. vqpack
# picks it for them; a package that names components and meets it anyway is
# refused before anything is asked.
add_executable(uxSetupStubLite WIN32 ${ux_stub_main} ${CMAKE_CURRENT_SOURCE_DIR}/resources/uxSetupStub.rc)
set_target_properties(uxSetupStubLite PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/src)
target_compile_definitions(uxSetupStubLite PRIVATE UX_STUB_WITHOUT_COMPONENTS)
target_link_libraries(uxSetupStubLite PRIVATE ux_driver)
target_include_directories(uxSetupStubLite PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/resources)
target_compile_options(uxSetupStubLite PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${ux_small}>)
get_target_property(ux_stub_link_options uxSetupStub LINK_OPTIONS)
target_link_options(uxSetupStubLite PRIVATE ${ux_stub_link_options})

# The engines of packed setups: the same two programs, which find their
# package in the setup file the loader names (UXSETUP_SOURCE) instead of in
# themselves. vqpack codes one into the loader. LiteLzma is the lite engine
# without zlib's inflater, for packages whose files and carried libraries
# are all LZMA-coded or stored; it refuses a package with zlib data as soon
# as it has read it (UX_STUB_WITHOUT_ZLIB). (The
# full engine keeps zlib: the component setup opens storage files, whose
# zlib filter no build can rule out.)
foreach(variant "" Lite LiteLzma)
  set(ux_engine_srcs ${ux_stub_main})
  if(variant STREQUAL "LiteLzma")
    list(APPEND ux_engine_srcs ${CMAKE_CURRENT_SOURCE_DIR}/driver/uxStubNoInflate.c)
  endif()
  add_executable(uxSetupEngine${variant} WIN32 ${ux_engine_srcs} ${CMAKE_CURRENT_SOURCE_DIR}/resources/uxSetupStub.rc)
  set_target_properties(uxSetupEngine${variant} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/src)
  target_compile_definitions(uxSetupEngine${variant} PRIVATE UX_STUB_PACKED_ENGINE)
  if(variant MATCHES "^Lite")
    target_compile_definitions(uxSetupEngine${variant} PRIVATE UX_STUB_WITHOUT_COMPONENTS)
  endif()
  if(variant STREQUAL "LiteLzma")
    target_compile_definitions(uxSetupEngine${variant} PRIVATE UX_STUB_WITHOUT_ZLIB)
  endif()
  target_link_libraries(uxSetupEngine${variant} PRIVATE ux_driver)
  target_include_directories(uxSetupEngine${variant} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/resources)
  target_compile_options(uxSetupEngine${variant} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${ux_small}>)
  target_link_options(uxSetupEngine${variant} PRIVATE ${ux_stub_link_options})
endforeach()

# The loader of packed setups: C without the C runtime (its own entry point
# and the few memory functions the compiler calls), its own small LZMA
# decoder and Win32 calls only.
function(ux_loader name)
  add_executable(${name} WIN32 ${CMAKE_CURRENT_SOURCE_DIR}/loader/uxSetupLoader.c
                 ${CMAKE_CURRENT_SOURCE_DIR}/loader/LzmaSmall.c
                 ${CMAKE_CURRENT_SOURCE_DIR}/storage/BranchX86.c
                 ${CMAKE_CURRENT_SOURCE_DIR}/resources/uxSetupLoader.rc)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/src)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                             ${CMAKE_CURRENT_SOURCE_DIR}/loader ${CMAKE_CURRENT_SOURCE_DIR}/resources)
  target_compile_definitions(${name} PRIVATE ${ARGN})
  # No loop may become a call of memcpy or memset: those are the loader's
  # own, and would call themselves. No data sections: with them the
  # compiler puts the zeroed globals in the file's data (a section of 512
  # bytes for 36) instead of in memory the system zeroes.
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:C>:-Os -ffunction-sections
                         -fno-stack-protector -fno-asynchronous-unwind-tables -fno-builtin
                         -fno-tree-loop-distribute-patterns -mpreferred-stack-boundary=2 -fomit-frame-pointer>)
  target_link_options(${name} PRIVATE -nostdlib -nostartfiles -e _LoaderMain@0 -Wl,--gc-sections
                      -Wl,--no-insert-timestamp -s)
  target_link_libraries(${name} PRIVATE kernel32 advapi32 gcc)
endfunction()
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/loader/uxSetupLoader.c PROPERTIES OBJECT_DEPENDS
                            "${CMAKE_CURRENT_SOURCE_DIR}/storage/PackedEngine.h")
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/resources/uxSetupLoader.rc PROPERTIES OBJECT_DEPENDS
                            "${CMAKE_CURRENT_SOURCE_DIR}/resources/main.ico;${CMAKE_CURRENT_SOURCE_DIR}/resources/uxSetupLoader.manifest")
ux_loader(uxSetupLoader)
# The same loader with two stops for the tamperer test (tests/tools/tamperer);
# never shipped.
ux_loader(uxSetupLoaderHooks UX_LOADER_TEST_HOOKS)
