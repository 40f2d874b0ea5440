# The shell and the two executables. kelvatro_shell is the host-independent half (start-up, plugin
# commands including the updater's, event subscriptions, asset serving, paths); kelvatro_shell_desktop
# adds the GTK 3 + WebKitGTK 4.1 window, kelvatro_shell_loopback the cpp-httplib test host. The keychain
# and updater files of src/platform/ belong to kelvatro_platform and kelvatro_updater
# (src/platform/CMakeLists.txt), not here.
find_package(PkgConfig REQUIRED)
pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 libsoup-3.0)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

set(KELVATRO_PLATFORM_DIR ${CMAKE_SOURCE_DIR}/src/platform)

add_library(kelvatro_shell STATIC
  ${KELVATRO_PLATFORM_DIR}/shell_assets.cpp
  ${KELVATRO_PLATFORM_DIR}/shell_events.cpp
  ${KELVATRO_PLATFORM_DIR}/shell_invoke.cpp
  ${KELVATRO_PLATFORM_DIR}/shell_paths.cpp
  ${KELVATRO_PLATFORM_DIR}/shell_startup.cpp
  ${KELVATRO_PLATFORM_DIR}/shell_updater.cpp)
target_compile_options(kelvatro_shell PRIVATE ${KELVATRO_WARNINGS})
target_link_libraries(kelvatro_shell PUBLIC kelvatro_config kelvatro_core kelvatro_platform kelvatro_updater Threads::Threads)

add_library(kelvatro_shell_desktop STATIC
  ${KELVATRO_PLATFORM_DIR}/shell_desktop.cpp
  ${KELVATRO_PLATFORM_DIR}/shell_desktop_schemes.cpp
  ${KELVATRO_PLATFORM_DIR}/shell_desktop_plugins.cpp)
target_compile_options(kelvatro_shell_desktop PRIVATE ${KELVATRO_WARNINGS})
target_link_libraries(kelvatro_shell_desktop PUBLIC kelvatro_shell PRIVATE PkgConfig::WEBKITGTK)

add_library(kelvatro_shell_loopback STATIC ${KELVATRO_PLATFORM_DIR}/shell_loopback.cpp)
target_compile_options(kelvatro_shell_loopback PRIVATE ${KELVATRO_WARNINGS})
target_link_libraries(kelvatro_shell_loopback PUBLIC kelvatro_shell PRIVATE PkgConfig::HTTPLIB)

# The setup step and the assembly of a host from it and the command dispatcher; both executables link it.
add_library(kelvatro_app STATIC ${CMAKE_SOURCE_DIR}/src/setup.cpp)
target_compile_options(kelvatro_app PRIVATE ${KELVATRO_WARNINGS})
target_link_libraries(kelvatro_app PUBLIC kelvatro_commands kelvatro_shell)

# The desktop application. WebKit loads the system SQLite for its own storage; our SQLCipher comes in
# as a static archive, and --exclude-libs keeps every archive symbol out of the dynamic symbol table so
# ours can never interpose on WebKit's (and the system SQLite is never linked into our own code).
add_executable(kelvatro ${CMAKE_SOURCE_DIR}/src/main_desktop.cpp)
target_compile_options(kelvatro PRIVATE ${KELVATRO_WARNINGS})
target_link_libraries(kelvatro PRIVATE kelvatro_app kelvatro_shell_desktop sqlcipher)
target_link_options(kelvatro PRIVATE "LINKER:--exclude-libs,ALL")

# The loopback test host: same start-up, setup, handler and assets; never shipped with the application.
add_executable(kelvatro-test-host ${CMAKE_SOURCE_DIR}/src/main_test_host.cpp)
target_compile_options(kelvatro-test-host PRIVATE ${KELVATRO_WARNINGS})
target_link_libraries(kelvatro-test-host PRIVATE kelvatro_app kelvatro_shell_loopback sqlcipher)
target_link_options(kelvatro-test-host PRIVATE "LINKER:--exclude-libs,ALL")
