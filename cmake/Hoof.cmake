# Every subsystem folder becomes two static libraries, made in the order of the
# subsystems (src/CMakeLists.txt); each links only the libraries made before it:
#   hoof_<name>     the logic, which never includes a Qt Widgets header
#   hoof_<name>_ui  the windows (Form*.cpp, *.ui, *.qrc and the widget units named in UI_UNITS)
# Files named Program*.cpp are the programs' entry points and belong to no library.
# Sources are globbed so that a new unit needs no edit here.

add_library(hoof_includes INTERFACE)
target_include_directories(hoof_includes INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(hoof_includes INTERFACE Qt6::Core)

set(HOOF_ALL_LIBS "" CACHE INTERNAL "")
set(HOOF_CORE_LIBS "" CACHE INTERNAL "")

function(hoof_subsystem name)
    cmake_parse_arguments(ARG "" "" "UI_UNITS;LIBS;UI_LIBS" ${ARGN})
    file(GLOB all_sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.ui
        ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    set(core_sources "")
    set(ui_sources "")
    foreach(src IN LISTS all_sources)
        get_filename_component(base ${src} NAME_WE)
        get_filename_component(fname ${src} NAME)
        if(fname MATCHES "^Program.*\\.cpp$")
            continue()
        endif()
        if(base MATCHES "^Form" OR fname MATCHES "\\.(ui|qrc)$" OR base IN_LIST ARG_UI_UNITS)
            list(APPEND ui_sources ${src})
        else()
            list(APPEND core_sources ${src})
        endif()
    endforeach()

    set(libs ${HOOF_ALL_LIBS})
    set(core_libs ${HOOF_CORE_LIBS})
    if(core_sources)
        add_library(hoof_${name} STATIC ${core_sources})
        # The logic links the logic below it, never a window library.
        target_link_libraries(hoof_${name} PUBLIC hoof_includes ${HOOF_CORE_LIBS} ${ARG_LIBS})
        set_target_properties(hoof_${name} PROPERTIES AUTOMOC ON)
        list(APPEND libs hoof_${name})
        list(APPEND core_libs hoof_${name})
    endif()
    if(ui_sources)
        add_library(hoof_${name}_ui STATIC ${ui_sources})
        target_link_libraries(hoof_${name}_ui PUBLIC hoof_includes Qt6::Widgets Qt6::Network ${libs} ${ARG_UI_LIBS})
        set_target_properties(hoof_${name}_ui PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
        list(APPEND libs hoof_${name}_ui)
    endif()
    set(HOOF_ALL_LIBS ${libs} CACHE INTERNAL "")
    set(HOOF_CORE_LIBS ${core_libs} CACHE INTERNAL "")
endfunction()

# Links every subsystem library into a program or test. A logic library may call a
# window unit of a lower folder's window library, so the libraries are linked as one
# group rather than in a strict order.
function(hoof_link_all target)
    string(JOIN "," group ${HOOF_ALL_LIBS})
    target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${group}>" hoof_includes
        Qt6::Widgets Qt6::Network)
    if(Qt6Keychain_FOUND)
        target_link_libraries(${target} PRIVATE qt6keychain)
    endif()
endfunction()
