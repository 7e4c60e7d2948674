# Quillmar.exe's pictures, drawn at build time by tools/make-assets (compiled with the build
# machine's own compiler, since the cross compiler's programs cannot run here), among them the
# icon every program we ship carries; the main window's stored form data; and
# qm_program_resources, which gives a program the icon, the version record and the manifest.
find_program(QM_HOST_CXX NAMES c++ g++ clang++ REQUIRED)
set(QM_ASSETS_DIR ${CMAKE_BINARY_DIR}/assets)
set(qm_asset_tool ${QM_ASSETS_DIR}/make_assets_host)
set(qm_asset_source ${CMAKE_SOURCE_DIR}/tools/make-assets/make_assets.cpp
    ${CMAKE_SOURCE_DIR}/platform/std_files.cpp ${CMAKE_SOURCE_DIR}/platform/text_util.cpp)
set(qm_assets background.bmp warning.bmp flag_spain.bmp flag_uk.bmp quillmar.ico hand.cur)
list(TRANSFORM qm_assets PREPEND ${QM_ASSETS_DIR}/)
add_custom_command(OUTPUT ${qm_asset_tool}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QM_ASSETS_DIR}
  COMMAND ${QM_HOST_CXX} -std=c++20 -O2 -I${CMAKE_SOURCE_DIR} -o ${qm_asset_tool}
          ${qm_asset_source}
  DEPENDS ${qm_asset_source} ${CMAKE_SOURCE_DIR}/platform/std_files.h
          ${CMAKE_SOURCE_DIR}/platform/runtime.h
  COMMENT "Building the picture generator for the build machine")
add_custom_command(OUTPUT ${qm_assets}
  COMMAND ${qm_asset_tool} ${QM_ASSETS_DIR}
  DEPENDS ${qm_asset_tool}
  COMMENT "Drawing Quillmar's pictures")

# The button's stored properties; until the form data file exists the button starts as a new
# instance.
set(qm_form_source ${CMAKE_SOURCE_DIR}/app/frmindex.frm)
set(qm_form ${QM_ASSETS_DIR}/frmindex.frm)
set(qm_form_dep)
if(EXISTS ${qm_form_source})
  set(qm_form_dep ${qm_form_source})
endif()
add_custom_command(OUTPUT ${qm_form}
  COMMAND ${CMAKE_COMMAND} -DSRC=${qm_form_source} -DDST=${qm_form}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/win32/copy_form.cmake
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/win32/copy_form.cmake
          ${qm_form_dep})
add_custom_target(qm_assets DEPENDS ${qm_assets} ${qm_form})

# qm_program_resources(TARGET DESCRIPTION [COMMENTS TEXT] [WINDOW]): TARGET's program gets
# quillmar.rc (the icon, the version record with DESCRIPTION and its own file name, the
# manifest) with quillmar.manifest filled in for it. WINDOW adds the main window's pictures and
# form data. Called from the folder that defines TARGET.
function(qm_program_resources target description)
  cmake_parse_arguments(PARSE_ARGV 2 arg "WINDOW" "COMMENTS" "")
  set(here ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  set(assets ${CMAKE_BINARY_DIR}/assets)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()

  # The manifest's assemblyIdentity names the program; its version is QM_VERSION_DOTTED, set
  # with the project's version.
  set(QM_MANIFEST_NAME "QuillmarLabs.${name}")
  set(QM_FILE_DESCRIPTION "${description}")
  configure_file(${here}/quillmar.manifest ${dir}/qm_program.manifest @ONLY)

  set(program_h "// Made by app/win32/resources.cmake for ${name}.exe.\n")
  string(APPEND program_h "#define QM_FILE_DESCRIPTION \"${description}\"\n"
         "#define QM_INTERNAL_NAME \"${name}\"\n"
         "#define QM_ORIGINAL_FILENAME \"${name}.exe\"\n")
  if(arg_COMMENTS)
    string(APPEND program_h "#define QM_COMMENTS \"${arg_COMMENTS}\"\n")
  endif()
  set(depends ${assets}/quillmar.ico ${dir}/qm_program.manifest ${dir}/qm_program.h
      ${QM_GENERATED_DIR}/qm_version.h ${here}/resource_ids.h)
  if(arg_WINDOW)
    string(APPEND program_h "#define QM_WINDOW_RESOURCES 1\n")
    list(APPEND depends ${assets}/background.bmp ${assets}/warning.bmp
         ${assets}/flag_spain.bmp ${assets}/flag_uk.bmp ${assets}/hand.cur
         ${assets}/frmindex.frm)
  endif()
  file(CONFIGURE OUTPUT ${dir}/qm_program.h CONTENT "${program_h}")

  target_sources(${target} PRIVATE ${here}/quillmar.rc)
  set_source_files_properties(${here}/quillmar.rc PROPERTIES OBJECT_DEPENDS "${depends}")
  # Only the resource compiler looks in these folders: the program's code keeps its own.
  target_include_directories(${target} PRIVATE
    "$<$<COMPILE_LANGUAGE:RC>:${dir};${QM_GENERATED_DIR};${assets};${here}>")
  add_dependencies(${target} qm_assets)
endfunction()

qm_program_resources(Quillmar "Quillmar" WINDOW
  COMMENTS "Devuelve las opciones de Windows desactivadas por directivas")

# The debug information goes into Quillmar.exe.debug beside the exe (linked by name, for
# debuggers) instead of inside it: several megabytes of it in the image cost every start under
# Wine tens of milliseconds before the program's first line runs. --preserve-dates keeps the
# link's time stamp (none, for a reproducible build) where objcopy would write the current time.
if(CMAKE_OBJCOPY)
  add_custom_command(TARGET Quillmar POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --preserve-dates --only-keep-debug $<TARGET_FILE_NAME:Quillmar>
            $<TARGET_FILE_NAME:Quillmar>.debug
    COMMAND ${CMAKE_OBJCOPY} --preserve-dates --strip-debug
            --add-gnu-debuglink=$<TARGET_FILE_NAME:Quillmar>.debug $<TARGET_FILE_NAME:Quillmar>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:Quillmar>
    COMMENT "Moving Quillmar.exe's debug information to Quillmar.exe.debug"
    VERBATIM)
endif()
