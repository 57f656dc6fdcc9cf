# Programs laid out as bundles under build/Applications:
#   <Name>.app/Contents/Info.plist
#   <Name>.app/Contents/MacOS/<Name>
#   <Name>.app/Contents/Resources/...
#
# varnel_add_bundle_program(target NAME name IDENTIFIER id SOURCES file...
#                           [SIGNATURE four-chars] [VERSION v] [SHORT_VERSION v]
#                           [LIBS target...] [RESOURCES file...])
# The bundle's path is the target property VARNEL_BUNDLE_PATH.
set(VARNEL_APPLICATIONS_DIR "${PROJECT_BINARY_DIR}/Applications")

function(varnel_add_bundle_program target)
  cmake_parse_arguments(ARG "" "NAME;IDENTIFIER;SIGNATURE;VERSION;SHORT_VERSION" "SOURCES;LIBS;RESOURCES" ${ARGN})
  if(NOT ARG_NAME OR NOT ARG_IDENTIFIER)
    message(FATAL_ERROR "varnel_add_bundle_program(${target}) needs NAME and IDENTIFIER")
  endif()
  if(NOT ARG_SIGNATURE)
    set(ARG_SIGNATURE "????")
  endif()
  if(NOT ARG_VERSION)
    set(ARG_VERSION "${PROJECT_VERSION}")
  endif()
  if(NOT ARG_SHORT_VERSION)
    set(ARG_SHORT_VERSION "${ARG_VERSION}")
  endif()
  set(bundle "${VARNEL_APPLICATIONS_DIR}/${ARG_NAME}.app")

  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME "${ARG_NAME}"
    RUNTIME_OUTPUT_DIRECTORY "${bundle}/Contents/MacOS"
    VARNEL_BUNDLE_PATH "${bundle}")
  varnel_use_pch(${target})

  set(VARNEL_BUNDLE_NAME "${ARG_NAME}")
  set(VARNEL_BUNDLE_IDENTIFIER "${ARG_IDENTIFIER}")
  set(VARNEL_BUNDLE_SIGNATURE "${ARG_SIGNATURE}")
  set(VARNEL_BUNDLE_VERSION "${ARG_VERSION}")
  set(VARNEL_BUNDLE_SHORT_VERSION "${ARG_SHORT_VERSION}")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/BundleInfo.plist.in" "${bundle}/Contents/Info.plist" @ONLY)

  if(ARG_RESOURCES)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory "${bundle}/Contents/Resources"
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ARG_RESOURCES} "${bundle}/Contents/Resources"
      VERBATIM)
  endif()
endfunction()
