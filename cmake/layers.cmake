# The layers of the native tree, written here once, bottom first: each folder is one library and may
# include (and link) only the folders its row names, and itself. A folder is named in includes by its last
# part (`#include "core/date.h"`). The build adds the folders in this order; scripts/check-layers.sh
# checks every include against the rows and scripts/check-readme-layers.sh checks the README's layout
# against them. The build itself checks every link between the folders (kelvatro_check_layer_links).
#
#   kelvatro_layer(<folder> LIBRARY <main library> [INCLUDES <folders...>])
#
# Run as a script (`cmake -P cmake/layers.cmake`), it prints one line per folder, bottom first:
# `<folder> <main library> <folders it may include...>`.

cmake_policy(VERSION 3.25)
set(KELVATRO_LAYERS "")
set(KELVATRO_LAYER_NAMES "")

macro(kelvatro_layer folder)
  cmake_parse_arguments(kelvatro_layer_arg "" "LIBRARY" "INCLUDES" ${ARGN})
  if(NOT kelvatro_layer_arg_LIBRARY OR kelvatro_layer_arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kelvatro_layer(${folder}): give LIBRARY <name> and INCLUDES <folders...> only")
  endif()
  get_filename_component(kelvatro_layer_name ${folder} NAME)
  foreach(kelvatro_layer_below ${kelvatro_layer_arg_INCLUDES})
    if(NOT kelvatro_layer_below IN_LIST KELVATRO_LAYER_NAMES)
      message(FATAL_ERROR "kelvatro_layer(${folder}): ${kelvatro_layer_below} is not a layer listed before it")
    endif()
  endforeach()
  list(APPEND KELVATRO_LAYERS ${folder})
  list(APPEND KELVATRO_LAYER_NAMES ${kelvatro_layer_name})
  set(KELVATRO_LAYER_FOLDER_${kelvatro_layer_name} ${folder})
  set(KELVATRO_LAYER_LIBRARY_${kelvatro_layer_name} ${kelvatro_layer_arg_LIBRARY})
  set(KELVATRO_LAYER_INCLUDES_${kelvatro_layer_name} ${kelvatro_layer_arg_INCLUDES})
endmacro()

kelvatro_layer(src/core         LIBRARY kelvatro_core)
kelvatro_layer(src/model        LIBRARY kelvatro_model        INCLUDES core)
kelvatro_layer(src/engine       LIBRARY kelvatro_engine       INCLUDES core model)
kelvatro_layer(src/adapters     LIBRARY kelvatro_adapters     INCLUDES core model)
kelvatro_layer(src/market       LIBRARY kelvatro_market       INCLUDES core model engine adapters)
kelvatro_layer(src/platform     LIBRARY kelvatro_platform     INCLUDES core)
kelvatro_layer(src/updater      LIBRARY kelvatro_updater      INCLUDES core)
kelvatro_layer(src/error_report LIBRARY kelvatro_error_report INCLUDES core)
kelvatro_layer(src/work_queue   LIBRARY kelvatro_work_queue   INCLUDES core)
kelvatro_layer(config           LIBRARY kelvatro_config)
kelvatro_layer(database         LIBRARY kelvatro_database     INCLUDES core model platform)
kelvatro_layer(src/commands     LIBRARY kelvatro_commands
               INCLUDES core model engine adapters market platform database error_report work_queue)
kelvatro_layer(src/dispatch     LIBRARY kelvatro_dispatcher
               INCLUDES core model engine adapters market platform database error_report work_queue commands)
kelvatro_layer(src/shell        LIBRARY kelvatro_shell        INCLUDES core config platform updater)
kelvatro_layer(src/app          LIBRARY kelvatro_app
               INCLUDES core model engine adapters market platform database error_report work_queue commands
                        dispatch config updater shell)

# kelvatro_check_layer_links(): after every folder is added, each target a layer folder defines may link
# only targets of its own folder and of the folders its row names; any other link stops the configure step.
function(kelvatro_check_layer_links)
  set(folder_of_target "")
  foreach(name ${KELVATRO_LAYER_NAMES})
    set(folder ${CMAKE_SOURCE_DIR}/${KELVATRO_LAYER_FOLDER_${name}})
    if(NOT TARGET ${KELVATRO_LAYER_LIBRARY_${name}})
      message(FATAL_ERROR "layers: ${KELVATRO_LAYER_FOLDER_${name}} defines no ${KELVATRO_LAYER_LIBRARY_${name}}")
    endif()
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      set(layer_of_${target} ${name})
    endforeach()
    set(targets_of_${name} ${targets})
  endforeach()
  foreach(name ${KELVATRO_LAYER_NAMES})
    set(allowed ${name} ${KELVATRO_LAYER_INCLUDES_${name}})
    foreach(target ${targets_of_${name}})
      get_target_property(links ${target} LINK_LIBRARIES)
      get_target_property(interface_links ${target} INTERFACE_LINK_LIBRARIES)
      foreach(link ${links} ${interface_links})
        if(NOT link OR NOT DEFINED layer_of_${link})
          continue()
        endif()
        if(NOT layer_of_${link} IN_LIST allowed)
          message(FATAL_ERROR "layers: ${target} (${KELVATRO_LAYER_FOLDER_${name}}) links ${link} "
                              "(${KELVATRO_LAYER_FOLDER_${layer_of_${link}}}), which its row in cmake/layers.cmake does not name")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  foreach(name ${KELVATRO_LAYER_NAMES})
    string(JOIN " " row ${KELVATRO_LAYER_FOLDER_${name}} ${KELVATRO_LAYER_LIBRARY_${name}}
           ${KELVATRO_LAYER_INCLUDES_${name}})
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${row}")
  endforeach()
endif()
