# Quillmar.exe's resources: pictures drawn at build time by tools/make-assets (compiled with the
# build machine's own compiler, since the cross compiler's programs cannot run here), the
# version record, the manifest and the main window's stored form data.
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

set(qm_rc ${CMAKE_CURRENT_SOURCE_DIR}/win32/quillmar.rc)
set_source_files_properties(${qm_rc} PROPERTIES OBJECT_DEPENDS
  "${qm_assets};${qm_form};${CMAKE_CURRENT_SOURCE_DIR}/win32/quillmar.manifest;${CMAKE_CURRENT_SOURCE_DIR}/win32/resource_ids.h")
add_dependencies(Quillmar qm_assets)
target_include_directories(Quillmar PRIVATE ${QM_ASSETS_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/win32)

# The debug information goes into Quillmar.exe.debug beside the exe (linked by name, for
# debuggers) instead of inside it: several megabytes of it in the image cost every start under
# Wine tens of milliseconds before the program's first line runs.
if(CMAKE_OBJCOPY)
  add_custom_command(TARGET Quillmar POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:Quillmar>
            $<TARGET_FILE_NAME:Quillmar>.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-debug
            --add-gnu-debuglink=$<TARGET_FILE_NAME:Quillmar>.debug $<TARGET_FILE_NAME:Quillmar>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:Quillmar>
    COMMENT "Moving Quillmar.exe's debug information to Quillmar.exe.debug"
    VERBATIM)
endif()
