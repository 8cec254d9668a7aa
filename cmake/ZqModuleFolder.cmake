# Module folders for tests: a folder of the build tree that holds the image-processing modules
# under their documented file names (lib<Module>.so), each entry either the real module or the
# raw-processing manager's test fixture of it, as the test's list says. A test points the
# driver's module loader at the folder (CModuleLoader::SetFolderForTests, or the folder given to
# CRawProcMgr's second constructor) and runs the manager end to end on that mix.
#
#   zq_add_module_folder(<name>
#     [REAL <module>...]     # the built module: the file of CMake target <module> (Wessorn,
#                            # Tindrel, Keddrin, Pavvick, Nostrid, Corvale)
#     [FIXTURE <module>...]  # the test fixture of <module>: target RawProcFixture<module>
#                            # (Tindrel, Keddrin, Pavvick, Nostrid)
#     [ALSO <target>...]     # further libraries copied as they are (a module's own dependencies
#                            # that the driver does not load already)
#     [FOR <target>...])     # targets that use the folder: each is built after it and gets the
#                            # definition ZQ_MODULE_FOLDER_<NAME>="<folder>/" (NAME upper case)
#
# The folder is ${CMAKE_BINARY_DIR}/modulefolders/<name>/, its path is also left in the variable
# <name>_MODULE_FOLDER, and the custom target <name> copies the files whenever they change. A
# module may appear once in a folder. Example (the raw-processing manager's fixture tests):
#
#   zq_add_module_folder(rawproc_fixture_modules
#     REAL Wessorn FIXTURE Tindrel Keddrin Pavvick Nostrid FOR rawproc_tests)
#
# and a module's own end-to-end test swaps its entry to REAL:
#
#   zq_add_module_folder(keddrin_e2e_modules
#     REAL Wessorn Keddrin FIXTURE Tindrel Pavvick Nostrid FOR keddrin_e2e_tests)
#
# Copied libraries look for their dependencies first among the libraries already loaded (the
# driver loads the platform, image and image-parameter libraries), then through their RUNPATH:
# the fixtures carry the absolute path of the build's bin folder; a real module's $ORIGIN is the
# module folder, so list with ALSO what it needs that the driver does not load.
function(zq_add_module_folder name)
  cmake_parse_arguments(ARG "" "" "REAL;FIXTURE;ALSO;FOR" ${ARGN})
  set(folder ${CMAKE_BINARY_DIR}/modulefolders/${name})
  set(outputs)
  set(seen)
  foreach(kind REAL FIXTURE ALSO)
    foreach(entry ${ARG_${kind}})
      if(kind STREQUAL "FIXTURE")
        set(target RawProcFixture${entry})
      else()
        set(target ${entry})
      endif()
      if(kind STREQUAL "ALSO")
        set(file_name $<TARGET_FILE_NAME:${target}>)
      else()
        if(entry IN_LIST seen)
          message(FATAL_ERROR "zq_add_module_folder(${name}): ${entry} is listed twice")
        endif()
        list(APPEND seen ${entry})
        set(file_name lib${entry}.so)
      endif()
      set(output ${folder}/${file_name})
      add_custom_command(OUTPUT ${output}
                         COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
                         COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${output}
                         DEPENDS ${target} $<TARGET_FILE:${target}>
                         COMMENT "Module folder ${name}: ${file_name} (${kind})" VERBATIM)
      list(APPEND outputs ${output})
    endforeach()
  endforeach()
  add_custom_target(${name} DEPENDS ${outputs})
  string(TOUPPER ${name} upper)
  string(MAKE_C_IDENTIFIER ${upper} upper)
  foreach(user ${ARG_FOR})
    add_dependencies(${user} ${name})
    target_compile_definitions(${user} PRIVATE ZQ_MODULE_FOLDER_${upper}="${folder}/")
  endforeach()
  set(${name}_MODULE_FOLDER ${folder}/ PARENT_SCOPE)
endfunction()
