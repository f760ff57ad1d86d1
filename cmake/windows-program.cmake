# What makes pavix a Windows program: the icon, version information and
# manifest in its resources, no console window, and an install folder that
# runs on a machine without Qt. Included from CMakeLists.txt when building for
# Windows; the resources are built even without the window, so that the
# store's cross build checks them (tests/wine).

# Resource scripts and manifests are made from the project() version.
set(PAVIX_RC_ICON ${PROJECT_SOURCE_DIR}/resources/pavix.ico)
set(PAVIX_MANIFEST ${PROJECT_BINARY_DIR}/generated/pavix.manifest)
configure_file(${PROJECT_SOURCE_DIR}/resources/pavix.manifest.in ${PAVIX_MANIFEST} @ONLY)
if(MSVC)
    # MSVC's linker writes a manifest of its own and merges in the one listed
    # among the program's sources (below); a second one in the resources
    # would clash with it.
    set(PAVIX_RC_MANIFEST "")
else()
    set(PAVIX_RC_MANIFEST "CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"${PAVIX_MANIFEST}\"")
endif()
configure_file(${PROJECT_SOURCE_DIR}/resources/pavix.rc.in ${PROJECT_BINARY_DIR}/generated/pavix.rc @ONLY)
add_library(pavix_resources OBJECT ${PROJECT_BINARY_DIR}/generated/pavix.rc)
if(MSVC)
    target_sources(pavix_resources INTERFACE ${PAVIX_MANIFEST})
endif()

# The host's rcc (the tools of a cross build are the host's Qt) compresses
# with zstd when it can, and a Qt built for Windows here has no zstd: zlib.
if(CMAKE_CROSSCOMPILING)
    list(APPEND CMAKE_AUTORCC_OPTIONS --no-zstd)
endif()

# A GUI-subsystem executable (no console window) with the resources.
function(pavix_windows_program target)
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
    target_link_libraries(${target} PRIVATE pavix_resources)
endfunction()

# The program's install (Qt found): into bin/ together with what it needs
# from Qt and the compiler, so that the folder runs on a machine without Qt.
# With MinGW (a Qt cross-built on Debian, or Qt's MinGW build on Windows) the
# rules below copy it; with MSVC, Qt's windeployqt does.
function(pavix_windows_install target)
    include(GNUInstallDirs)
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    if(MINGW)
        pavix_windows_deploy_mingw(${CMAKE_INSTALL_BINDIR})
    elseif(COMMAND qt_generate_deploy_app_script)
        # Qt 6.3 and 6.4 name the output FILENAME_VARIABLE, later ones OUTPUT_SCRIPT.
        if(Qt6_VERSION VERSION_LESS 6.5)
            qt_generate_deploy_app_script(TARGET ${target} FILENAME_VARIABLE deploy_script)
        else()
            qt_generate_deploy_app_script(TARGET ${target} OUTPUT_SCRIPT deploy_script)
        endif()
        install(SCRIPT ${deploy_script})
    else()
        # Before Qt 6.3: windeployqt by hand, from Qt's own bin folder.
        if(TARGET Qt6::windeployqt)
            get_target_property(windeployqt Qt6::windeployqt IMPORTED_LOCATION)
        else()
            find_program(windeployqt windeployqt HINTS ${QT6_INSTALL_PREFIX}/bin REQUIRED)
        endif()
        install(CODE "execute_process(COMMAND \"${windeployqt}\"
            \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>\"
            COMMAND_ERROR_IS_FATAL ANY)")
    endif()
endfunction()

# Beside a MinGW program, in folder ${destination}: the Qt libraries (print
# support among them: in Qt 6 the Windows printers and print dialog are part
# of Qt6PrintSupport.dll itself, there is no printsupport plugin for Windows;
# the network for the online address book), the plugins Qt loads from the
# program's folder (the Windows platform, the Windows Vista style, the .ico
# reader for the window's icon, HTTPS through Windows' own TLS: without
# tls/qschannelbackend.dll Qt Network has no TLS at all), QtKeychain (the
# password in Windows' Credential Store), Qt's own French
# texts in translations/ (found there because, with Qt6Core.dll beside the
# program, Qt takes the program's folder as its prefix), and the compiler's
# runtime, which Qt's libraries need. windeployqt would do the same, but it
# is a Windows program that comes with another Qt module, so it cannot run
# where Qt is cross-built.
function(pavix_windows_deploy_mingw destination)
    find_package(Qt6 REQUIRED COMPONENTS Network)
    foreach(module Core Gui Widgets PrintSupport Network)
        install(FILES $<TARGET_FILE:Qt6::${module}> DESTINATION ${destination})
    endforeach()
    foreach(plugin platforms/QWindowsIntegrationPlugin styles/QWindowsVistaStylePlugin imageformats/QICOPlugin
                   tls/QSchannelBackendPlugin)
        get_filename_component(folder ${plugin} DIRECTORY)
        get_filename_component(name ${plugin} NAME)
        if(NOT TARGET Qt6::${name})
            message(FATAL_ERROR "Qt for Windows lacks the plugin ${name}")
        endif()
        install(FILES $<TARGET_FILE:Qt6::${name}> DESTINATION ${destination}/${folder})
    endforeach()

    # Qt's French texts: from the Qt build when it has them (Qt's installer
    # on Windows), otherwise Debian's qt6-translations-l10n, the file the
    # Linux program loads.
    find_file(PAVIX_QT_FRENCH qtbase_fr.qm
        HINTS ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS} /usr/share/qt6/translations
        NO_CMAKE_FIND_ROOT_PATH)
    if(NOT PAVIX_QT_FRENCH)
        message(FATAL_ERROR "qtbase_fr.qm not found (Debian: qt6-translations-l10n)")
    endif()
    install(FILES ${PAVIX_QT_FRENCH} DESTINATION ${destination}/translations)

    # libqrencode (LGPL) is a DLL beside the program, as Qt's, so that it can
    # be replaced (scripts/build-windows-libs.sh; found by src/store).
    install(FILES ${PAVIX_QRENCODE_DLL} DESTINATION ${destination})
    # QtKeychain, a DLL that links Qt's (scripts/build-windows-libs.sh).
    if(NOT TARGET qt6keychain)
        find_package(Qt6Keychain REQUIRED)
    endif()
    install(FILES $<TARGET_FILE:qt6keychain> DESTINATION ${destination})

    foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
            OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
            message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
        endif()
        file(REAL_PATH "${path}" path)
        install(FILES ${path} DESTINATION ${destination})
    endforeach()
endfunction()
