# The conversion core's layers, each its own library linking only the layers below:
#
#   platform -> core -> codecs -> formats -> import, export -> tables
#
# A layer sees the headers of its own folder and of the layers it links, nothing
# else: each gets an include root in the build tree holding a link to its folder
# alone, so an include that runs upward ("import/..." from codecs/) is not found.

set(KAVU_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layers)

# kavu_layer(NAME FOLDER [EXCLUDE regex] [DEPS layer...]): the library kavu_NAME from
# FOLDER/*.cpp, leaving out the sources that match EXCLUDE (built as a library of their own).
function(kavu_layer name folder)
  cmake_parse_arguments(LAYER "" "EXCLUDE" "DEPS" ${ARGN})
  set(root ${KAVU_LAYER_ROOTS}/${folder})
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  # The roots this layer sees: its own and those of every layer below it.
  set(visible ${root})
  foreach(dep ${LAYER_DEPS})
    get_property(below GLOBAL PROPERTY KAVU_VISIBLE_${dep})
    list(APPEND visible ${below})
  endforeach()
  list(REMOVE_DUPLICATES visible)
  set_property(GLOBAL PROPERTY KAVU_VISIBLE_kavu_${name} ${visible})
  set_property(GLOBAL APPEND PROPERTY KAVU_LAYERS ${name})
  set_property(GLOBAL PROPERTY KAVU_LAYER_FOLDER_${name} ${folder})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  if(LAYER_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${LAYER_EXCLUDE}")
  endif()
  if(sources)
    add_library(kavu_${name} STATIC ${sources})
    target_include_directories(kavu_${name} PUBLIC ${root})
    target_link_libraries(kavu_${name} PUBLIC ${LAYER_DEPS})
  else()
    # Headers only (layouts a reader and its writer share).
    add_library(kavu_${name} INTERFACE)
    target_include_directories(kavu_${name} INTERFACE ${root})
    target_link_libraries(kavu_${name} INTERFACE ${LAYER_DEPS})
  endif()
endfunction()
