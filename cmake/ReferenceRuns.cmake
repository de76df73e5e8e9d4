# Reference runs: a diagram beside a model (models/<model>/reference/) or a test, run through `blockhost run`, whose outputs must
# match expected files byte for byte.
#
# kiv_reference_run(<plugin-target> <folder>/<case>.toml)
# Adds the test reference/<plugin-target>/<case>. It runs the diagram (under the cross-compiling
# emulator when there is one) into a fresh folder and compares
#   the scalar CSV            with <folder>/<case>.expected.csv
#   each recorded matrix      with <folder>/<case>.<block>.<variable>.expected.csv
# A recorded matrix without an expected file fails the test too, so every output is checked. The
# run must end with status 0, or with the number that <folder>/<case>.expected.status holds; when
# <folder>/<case>.expected.stderr exists, its standard error must be that text.

set(KIV_REFERENCE_RUN_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/CompareReferenceRun.cmake)

function(kiv_reference_run plugin diagram)
  if(NOT TARGET ${plugin})
    message(FATAL_ERROR "kiv_reference_run: no target ${plugin}")
  endif()
  get_filename_component(diagram ${diagram} ABSOLUTE)
  if(NOT EXISTS ${diagram})
    message(FATAL_ERROR "kiv_reference_run: no diagram ${diagram}")
  endif()
  get_filename_component(case ${diagram} NAME_WLE)
  set(name reference/${plugin}/${case})
  # The emulator is a list (program and options); a list would split into separate arguments.
  string(REPLACE ";" "|" emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND}
      -DBLOCKHOST=$<TARGET_FILE:blockhost>
      -DEMULATOR=${emulator}
      -DPLUGINS=${KIV_PLUGIN_DIR}
      -DDIAGRAM=${diagram}
      -DWORK=${CMAKE_CURRENT_BINARY_DIR}/reference/${plugin}/${case}
      -P ${KIV_REFERENCE_RUN_SCRIPT})
  set_tests_properties(${name} PROPERTIES
    LABELS reference
    REQUIRED_FILES "$<TARGET_FILE:blockhost>;$<TARGET_FILE:${plugin}>")
endfunction()

# Registers every models/<model>/reference/<case>.toml, after the deliverables exist, as the test
# reference/<plugin>/<case>, <plugin> being the first block's plug-in that carries that model.
function(kiv_model_reference_runs)
  get_property(models GLOBAL PROPERTY KIV_MODELS)
  foreach(model IN LISTS models)
    get_property(plugins GLOBAL PROPERTY KIV_MODEL_${model}_PLUGINS)
    file(GLOB diagrams CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/models/${model}/reference/*.toml)
    foreach(diagram IN LISTS diagrams)
      file(STRINGS ${diagram} used REGEX "^[ \t]*plugin[ \t]*=")
      set(owner "")
      foreach(line IN LISTS used)
        string(REGEX REPLACE "^[ \t]*plugin[ \t]*=[ \t]*\"([^\"]*)\".*" "\\1" plugin "${line}")
        if(plugin IN_LIST plugins)
          set(owner ${plugin})
          break()
        endif()
      endforeach()
      if(NOT owner)
        message(FATAL_ERROR "${diagram}: no block uses a deliverable of ${model}")
      endif()
      kiv_reference_run(${owner} ${diagram})
    endforeach()
  endforeach()
endfunction()
