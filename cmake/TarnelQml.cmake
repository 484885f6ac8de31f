# Areas with views are QML modules of their own (URI Tarnel.<Area>), so the
# C++ view-models marked QML_ELEMENT register together with their QML files.
# Every module is recorded in global properties: the app links and imports
# them all, and the QML smoke test loads every file they hold.
# Each module depends on QtQuick, which holds the base types of the items
# written in C++ and the value types of their properties, so that qmllint
# can read the module's own types.
function(tarnel_qml_module target uri)
  cmake_parse_arguments(ARG "" "" "QML_FILES;RESOURCES;TYPE_FOLDERS" ${ARGN})
  string(REPLACE "." "_" class_base "${uri}")
  string(REPLACE "." "/" prefix "${uri}")
  qt_add_qml_module(${target}
    URI ${uri}
    VERSION 1.0
    OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/${prefix}
    PLUGIN_TARGET ${target}plugin
    CLASS_NAME ${class_base}Plugin
    DEPENDENCIES QtQuick
    QML_FILES ${ARG_QML_FILES}
    RESOURCES ${ARG_RESOURCES})
  # The type registrations that Qt writes include each QML_ELEMENT header by
  # its bare name, so the folders of those headers (the area's own, and the
  # sub-folders named in TYPE_FOLDERS) are on the module's private include
  # path; the code itself names every header from src/.
  list(TRANSFORM ARG_TYPE_FOLDERS PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${ARG_TYPE_FOLDERS})
  # The engine looks for modules under qrc:/qt-project.org/imports among
  # others, not under qrc:/ where the module lives. A copy of the qmldir
  # there lets `import Tarnel.<Area>` work in any engine without an extra
  # import path; its "prefer :/<URI path>/" line sends every file lookup to
  # the module's own resources.
  set(qmldir "${CMAKE_BINARY_DIR}/qml/${prefix}/qmldir")
  set_source_files_properties("${qmldir}" PROPERTIES GENERATED TRUE QT_RESOURCE_ALIAS qmldir)
  qt_add_resources(${target} "${target}_qmldir_lookup"
    PREFIX "/qt-project.org/imports/${prefix}"
    FILES "${qmldir}")
  set_property(GLOBAL APPEND PROPERTY TARNEL_QML_PLUGINS "${target}plugin")
  set_property(GLOBAL APPEND PROPERTY TARNEL_QML_PLUGIN_CLASSES "${class_base}Plugin")
  foreach(file IN LISTS ARG_QML_FILES)
    get_source_file_property(singleton "${file}" QT_QML_SINGLETON_TYPE)
    if(singleton)
      # A singleton cannot be created on its own; the smoke test reaches it
      # through its module: "<url>|<uri>|<type name>".
      get_filename_component(type "${file}" NAME_WE)
      set_property(GLOBAL APPEND PROPERTY TARNEL_QML_FILES "qrc:/${prefix}/${file}|${uri}|${type}")
    else()
      set_property(GLOBAL APPEND PROPERTY TARNEL_QML_FILES "qrc:/${prefix}/${file}")
    endif()
  endforeach()
endfunction()

# Writes a source file that imports every recorded QML plugin, for the
# executables that load QML (the app and the QML smoke test).
function(tarnel_link_qml_modules target)
  get_property(plugins GLOBAL PROPERTY TARNEL_QML_PLUGINS)
  get_property(classes GLOBAL PROPERTY TARNEL_QML_PLUGIN_CLASSES)
  set(content "// Generated: imports Tarnel's static QML plugins.\n#include <QtQml/qqmlextensionplugin.h>\n")
  foreach(class IN LISTS classes)
    string(APPEND content "Q_IMPORT_QML_PLUGIN(${class})\n")
  endforeach()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_qml_imports.cpp")
  file(GENERATE OUTPUT "${out}" CONTENT "${content}")
  target_sources(${target} PRIVATE "${out}")
  if(plugins)
    target_link_libraries(${target} PRIVATE ${plugins})
  endif()
endfunction()
