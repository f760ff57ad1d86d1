# What makes pavix a Windows program: the icon, version information and
# manifest in its resources, no console window, and an install folder that
# runs on a machine without Qt. Included from CMakeLists.txt when building for
# Windows; the resources are built even without the window, so that the
# store's cross build checks them (tests/windows).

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

# A GUI-subsystem executable (no console window) with the resources.
function(pavix_windows_program target)
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
    target_link_libraries(${target} PRIVATE pavix_resources)
endfunction()

# The program's install (Qt found): into bin/ together with the Qt libraries,
# plugins, translations and compiler runtime that windeployqt copies beside
# it, so that the folder runs on a machine without Qt.
function(pavix_windows_install target)
    include(GNUInstallDirs)
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    if(COMMAND qt_generate_deploy_app_script)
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
