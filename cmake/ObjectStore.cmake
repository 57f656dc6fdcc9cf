# varnel_generate_entities(TARGET target MODEL model.json OUTPUT_DIR dir
#                          CLASS_HEADER_PATTERN "Folder/{class}.h"
#                          [BASE_CLASS class BASE_HEADER header] [PROXIES])
#
# Generates the typed entity bases of a model (tools/generate_entities.py)
# into OUTPUT_DIR in the build tree and compiles them into TARGET, whose
# users then include "<Class>Base.h" and "<Model>EntityClasses.h".
# CLASS_HEADER_PATTERN is the include path of the hand-written entity
# classes; BASE_CLASS/BASE_HEADER name the class that bases without a
# superentity derive from (platform::ManagedObject by default).
#
# PROXIES reads the model as a scripting model: it writes "<Entity>Base.h",
# the cache accessors of a script-object proxy (bases derive from
# CUScriptObject by default), and "<Model>ScriptObjectClasses.h" with the
# function that registers the hand-written proxy classes.
function(varnel_generate_entities)
  cmake_parse_arguments(ARG "PROXIES" "TARGET;MODEL;OUTPUT_DIR;CLASS_HEADER_PATTERN;BASE_CLASS;BASE_HEADER" "" ${ARGN})
  foreach(required TARGET MODEL OUTPUT_DIR CLASS_HEADER_PATTERN)
    if(NOT ARG_${required})
      message(FATAL_ERROR "varnel_generate_entities: ${required} is required")
    endif()
  endforeach()
  set(generator ${PROJECT_SOURCE_DIR}/tools/generate_entities.py)
  set(arguments --model ${ARG_MODEL} --output-dir ${ARG_OUTPUT_DIR}
                --class-header-pattern ${ARG_CLASS_HEADER_PATTERN})
  if(ARG_BASE_CLASS)
    list(APPEND arguments --base-class ${ARG_BASE_CLASS} --base-header ${ARG_BASE_HEADER})
  endif()
  if(ARG_PROXIES)
    list(APPEND arguments --mode proxies)
  endif()

  # The files depend on the model's entities: list them now, and configure
  # again when the model or the generator changes.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_MODEL} ${generator})
  execute_process(COMMAND ${Python3_EXECUTABLE} ${generator} ${arguments} --list
                  OUTPUT_VARIABLE listed ERROR_VARIABLE problem RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Cannot generate entity bases from ${ARG_MODEL}: ${problem}")
  endif()
  string(STRIP "${listed}" listed)
  string(REPLACE "\n" ";" files "${listed}")

  add_custom_command(
    OUTPUT ${files}
    COMMAND ${Python3_EXECUTABLE} ${generator} ${arguments}
    DEPENDS ${ARG_MODEL} ${generator}
    COMMENT "Generating entity bases from ${ARG_MODEL}"
    VERBATIM)
  target_sources(${ARG_TARGET} PRIVATE ${files})
  target_include_directories(${ARG_TARGET} PUBLIC ${ARG_OUTPUT_DIR})
endfunction()
