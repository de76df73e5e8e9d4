# Build helpers shared by every folder: framework variants, plug-ins, and host executables whose
# exported service names are chosen at link time.

set(KIV_PLUGIN_DIR ${CMAKE_BINARY_DIR}/plugins CACHE INTERNAL "Where plug-in libraries and their descriptions go")
set(KIV_SERVICE_LIST ${PROJECT_SOURCE_DIR}/abi/ServiceNames.def)

# What the build writes from a calculator deliverable's line (its UserFunction.h and Instance.h, and
# the DefaultModelText.h of one that carries another's text without holding one), included as the
# sources are: "plugins/NAME/Instance.h".
set(KIV_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
include_directories(${KIV_GENERATED_DIR})

# The loader stand-in's attach must run after every static initialiser of the library. Static
# initialisers run in link order, so kiv_plugin links this last of all, after any static library
# (KIV_LOADER_LINK_ITEM); a whole archive, as nothing refers to it.
add_library(kivloader STATIC ${PROJECT_SOURCE_DIR}/platform/Loader.cpp)
set(KIV_LOADER_LINK_ITEM "$<LINK_LIBRARY:WHOLE_ARCHIVE,kivloader>")
set_target_properties(kivloader PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

# The framework compiled for one variant: GENERATION older|newer, KIND small|calculator.
# Returns the target name in OUT_VAR; the target is an OBJECT library, so every piece of it ends
# up in the plug-in.
function(kiv_framework_target generation kind out_var)
  set(target kivframework_${generation}_${kind})
  if(NOT TARGET ${target})
    add_library(${target} OBJECT
      ${PROJECT_SOURCE_DIR}/framework/BlockVariables.cpp
      ${PROJECT_SOURCE_DIR}/framework/FunctionHolders.cpp
      ${PROJECT_SOURCE_DIR}/framework/ServiceTable.cpp
      ${PROJECT_SOURCE_DIR}/framework/Startup.cpp
      ${PROJECT_SOURCE_DIR}/platform/FloatControl.cpp
      ${PROJECT_SOURCE_DIR}/platform/Module.cpp)
    set(older 0)
    set(calculator 0)
    if(generation STREQUAL "older")
      set(older 1)
    endif()
    if(kind STREQUAL "calculator")
      set(calculator 1)
    endif()
    target_compile_definitions(${target} PUBLIC KIVBCPP_OLDER_GENERATION=${older} KIVBCPP_CALCULATOR=${calculator})
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_link_libraries(${target} PUBLIC ${CMAKE_DL_LIBS})
  endif()
  set(${out_var} ${target} PARENT_SCOPE)
endfunction()

# kiv_model(NAME): the model in models/NAME (its Variables.def, its sources, README.md and
# reference/). Builds describe_NAME, which writes the model's block description from the table, and
# adds the test model_readme/NAME, which fails when the README's variable table says otherwise.
function(kiv_model name)
  set(dir ${PROJECT_SOURCE_DIR}/models/${name})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  set_property(GLOBAL PROPERTY KIV_MODEL_${name}_SOURCES ${sources})
  set_property(GLOBAL APPEND PROPERTY KIV_MODELS ${name})
  add_executable(describe_${name} ${PROJECT_SOURCE_DIR}/framework/DescribeModel.cpp)
  target_compile_definitions(describe_${name} PRIVATE
    KIVBCPP_MODEL_NAME=${name} KIVBCPP_VARIABLE_TABLE="${dir}/Variables.def")
  add_test(NAME model_readme/${name} COMMAND describe_${name} --readme ${dir}/README.md)
endfunction()

# Every deliverable built from a model so far, into OUT_VAR.
function(kiv_model_plugins out_var)
  get_property(models GLOBAL PROPERTY KIV_MODELS)
  set(all "")
  foreach(model IN LISTS models)
    get_property(plugins GLOBAL PROPERTY KIV_MODEL_${model}_PLUGINS)
    list(APPEND all ${plugins})
  endforeach()
  set(${out_var} ${all} PARENT_SCOPE)
endfunction()

# kiv_plugin(NAME [OLDER] [CALCULATOR] [MODEL model | DESCRIPTION file] [SOURCES ...] [LIBS ...])
# Builds NAME.so and puts it, with its block description NAME.block.toml, into KIV_PLUGIN_DIR. With
# MODEL the library carries that model (kiv_model) and its description is written from the
# model's table; DESCRIPTION copies a hand-written one (the test probes).
function(kiv_plugin name)
  cmake_parse_arguments(ARG "OLDER;CALCULATOR" "DESCRIPTION;MODEL" "SOURCES;LIBS" ${ARGN})
  set(generation newer)
  if(ARG_OLDER)
    set(generation older)
  endif()
  set(kind small)
  if(ARG_CALCULATOR)
    set(kind calculator)
  endif()
  if(ARG_MODEL)
    get_property(model_sources GLOBAL PROPERTY KIV_MODEL_${ARG_MODEL}_SOURCES)
    if(NOT model_sources)
      message(FATAL_ERROR "kiv_plugin(${name}): no model ${ARG_MODEL} in models/")
    endif()
    list(APPEND ARG_SOURCES ${model_sources})
    set_property(GLOBAL APPEND PROPERTY KIV_MODEL_${ARG_MODEL}_PLUGINS ${name})
  endif()
  kiv_framework_target(${generation} ${kind} framework)
  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${framework} ${ARG_LIBS} ${KIV_LOADER_LINK_ITEM})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${KIV_PLUGIN_DIR})
  # Calls inside the plug-in stay inside it, whatever the host or other plug-ins export.
  target_link_options(${name} PRIVATE "LINKER:-Bsymbolic")
  set(description_file ${KIV_PLUGIN_DIR}/${name}.block.toml)
  if(ARG_MODEL)
    add_custom_command(OUTPUT ${description_file}
      COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:describe_${ARG_MODEL}> --toml ${description_file}
      DEPENDS describe_${ARG_MODEL}
      COMMENT "Writing ${name}.block.toml from the ${ARG_MODEL} table"
      VERBATIM)
    add_custom_target(${name}_description DEPENDS ${description_file})
    add_dependencies(${name} ${name}_description)
  elseif(ARG_DESCRIPTION)
    get_filename_component(description ${ARG_DESCRIPTION} ABSOLUTE)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${description} ${description_file}
      VERBATIM)
  endif()
endfunction()

# kiv_calculator(NAME MODEL calculator MODEL_FILE file [TEXT_OF deliverable]): the deliverable in
# plugins/NAME, an instance of the calculator in models/<calculator>. Its folder holds what is its
# own: Variables.def (the calculator's shared table and the function's variables), README.md
# (checked against that table), DefaultModelText.h and UserFunction.cpp (its model text and
# built-in function) and reference/*.toml. With TEXT_OF, the deliverable carries that
# deliverable's model text, and so its function: what its folder does not hold of the two comes
# from there, built in namespace NAME over its own record. The build writes into
# KIV_GENERATED_DIR plugins/NAME/UserFunction.h (the function's argument record, derived from the
# model text, from models/shared/UserFunction.h.in) and plugins/NAME/Instance.h (namespace NAME:
# Instance, found by name from the two tables, and Plugin, from models/shared/Instance.h.in).
# Puts NAME.so, its block description and its default model file (the calculator's template with
# the model text in it) into the plug-in folder; adds the test model_readme/NAME and a reference
# run per reference/<case>.toml.
# The calculators that set the first argument of the model text's order list themselves (over
# their range); Instance.h checks this against the calculator's RangeCount.
set(KIV_SWEEPING_CALCULATORS TableCalc)
function(kiv_calculator name)
  cmake_parse_arguments(ARG "" "MODEL;MODEL_FILE;TEXT_OF" "" ${ARGN})
  set(dir ${PROJECT_SOURCE_DIR}/plugins/${name})
  set(generated ${KIV_GENERATED_DIR}/plugins/${name})
  string(TOLOWER ${ARG_MODEL} library)
  set(library kiv${library})
  if(NOT TARGET ${library} OR NOT ARG_MODEL_FILE)
    message(FATAL_ERROR "kiv_calculator(${name}): needs MODEL, a calculator in models/, and MODEL_FILE")
  endif()

  # What the templates in models/shared fill in.
  set(NAME ${name})
  set(MODEL ${ARG_MODEL})
  set(MODEL_FILE ${ARG_MODEL_FILE})
  set(TEXT_OF ${ARG_TEXT_OF})

  # The model text and the built-in function: the folder's own, or those of TEXT_OF.
  set(text_header ${dir}/DefaultModelText.h)
  set(function_source ${dir}/UserFunction.cpp)
  if(ARG_TEXT_OF)
    if(NOT EXISTS ${text_header})
      set(text_header ${generated}/DefaultModelText.h)
      configure_file(${PROJECT_SOURCE_DIR}/models/shared/ModelTextOf.h.in ${text_header} @ONLY)
    endif()
    if(NOT EXISTS ${function_source})
      set(function_source ${PROJECT_SOURCE_DIR}/plugins/${ARG_TEXT_OF}/UserFunction.cpp)
    endif()
  endif()
  if(NOT EXISTS ${text_header} OR NOT EXISTS ${function_source})
    message(FATAL_ERROR "kiv_calculator(${name}): plugins/${name} needs DefaultModelText.h and UserFunction.cpp, "
      "or TEXT_OF a deliverable whose model text it carries")
  endif()

  set(SWEPT false)
  if(ARG_MODEL IN_LIST KIV_SWEEPING_CALCULATORS)
    set(SWEPT true)
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/models/shared/UserFunction.h.in ${generated}/UserFunction.h @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/models/shared/Instance.h.in ${generated}/Instance.h @ONLY)

  # The built-in function on its own, for tests and benchmarks that call it directly.
  add_library(${name}_function STATIC ${function_source})
  target_compile_definitions(${name}_function PRIVATE KIVBCPP_INSTANCE=${name}
    KIVBCPP_USER_FUNCTION_HEADER="plugins/${name}/UserFunction.h")
  target_link_libraries(${name}_function PUBLIC kivsupport)
  set_target_properties(${name}_function PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

  kiv_plugin(${name} CALCULATOR SOURCES ${PROJECT_SOURCE_DIR}/models/shared/CalculatorEntryPoint.cpp
    LIBS ${library} ${name}_function)
  target_compile_definitions(${name} PRIVATE KIVBCPP_INSTANCE=${name}
    KIVBCPP_INSTANCE_HEADER="plugins/${name}/Instance.h")

  add_executable(describe_${name} ${PROJECT_SOURCE_DIR}/framework/DescribeModel.cpp)
  target_compile_definitions(describe_${name} PRIVATE
    KIVBCPP_MODEL_NAME=${ARG_MODEL} KIVBCPP_VARIABLE_TABLE="${dir}/Variables.def")
  add_test(NAME model_readme/${name} COMMAND describe_${name} --readme ${dir}/README.md)

  add_executable(model_file_${name} ${PROJECT_SOURCE_DIR}/tool/WriteModelFile.cpp)
  target_link_libraries(model_file_${name} PRIVATE kivtoolparts)
  target_compile_definitions(model_file_${name} PRIVATE
    KIVBCPP_INSTANCE=${name} KIVBCPP_INSTANCE_HEADER="${text_header}")

  set(template ${PROJECT_SOURCE_DIR}/tool/include/KivZ91Rho/QevZ91Rho${ARG_MODEL}.mdl)
  set(description_file ${KIV_PLUGIN_DIR}/${name}.block.toml)
  set(model_file ${KIV_PLUGIN_DIR}/${ARG_MODEL_FILE})
  add_custom_command(OUTPUT ${description_file} ${model_file}
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:describe_${name}> --toml ${description_file}
      --model-file "$DLL$\\${ARG_MODEL_FILE}"
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:model_file_${name}> ${template} ${model_file}
    DEPENDS describe_${name} model_file_${name} ${template}
    COMMENT "Writing ${name}.block.toml and ${ARG_MODEL_FILE}"
    VERBATIM)
  add_custom_target(${name}_description DEPENDS ${description_file} ${model_file})
  add_dependencies(${name} ${name}_description)

  file(GLOB diagrams CONFIGURE_DEPENDS ${dir}/reference/*.toml)
  foreach(diagram IN LISTS diagrams)
    kiv_reference_run(${name} ${diagram})
  endforeach()
endfunction()

# Writes a linker dynamic list with every service name except those in OMIT.
function(kiv_write_export_list file omit)
  file(STRINGS ${KIV_SERVICE_LIST} lines REGEX "^KIV_SERVICE\\(")
  set(text "{\n")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^KIV_SERVICE\\(([A-Za-z0-9_]+)\\).*" "\\1" name "${line}")
    if(NOT name IN_LIST omit)
      string(APPEND text "  ${name};\n")
    endif()
  endforeach()
  # Not host services: the process's clock, which the platform stand-ins in every plug-in read, and
  # the notes of the files they make.
  string(APPEND text "  PlatformProcessClock;\n")
  string(APPEND text "  PlatformNoteFile;\n")
  string(APPEND text "};\n")
  file(WRITE ${file}.tmp "${text}")
  configure_file(${file}.tmp ${file} COPYONLY)
endfunction()

# kiv_host_executable(TARGET SOURCES ... [LIBS ...] [OMIT service names...])
# An executable that carries the host and exports the service names for plug-ins to bind; names
# in OMIT are left out, to show how plug-ins behave with a host that lacks them.
function(kiv_host_executable target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;OMIT" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE kivhost kivcommand ${ARG_LIBS})
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports)
  kiv_write_export_list(${list_file} "${ARG_OMIT}")
  target_link_options(${target} PRIVATE "LINKER:--dynamic-list=${list_file}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${list_file})
endfunction()
