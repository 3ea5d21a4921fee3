# The resources of our Windows files. Needs windres and windmc (MinGW's
# binutils), rsvg-convert and icotool.
set(cvd_resources_dir ${CMAKE_CURRENT_LIST_DIR})
set(cvd_resources_out ${CMAKE_BINARY_DIR}/resources)

# The program's icon, the same picture as the desktop entry's, at the sizes
# Explorer, the taskbar and Alt-Tab ask for (256 kept as PNG, as Windows does).
set(CVD_WINDOWS_ICON ${cvd_resources_out}/cvd-operator.ico)
set(icon_svg ${PROJECT_SOURCE_DIR}/app/share/cvd-operator.svg)
set(icon_pngs)
foreach(size 16 24 32 48 256)
  set(png ${cvd_resources_out}/icon-${size}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND rsvg-convert -w ${size} -h ${size} ${icon_svg} -o ${png}
    DEPENDS ${icon_svg} VERBATIM)
  list(APPEND icon_pngs ${png})
endforeach()
list(POP_BACK icon_pngs large_png)
add_custom_command(OUTPUT ${CVD_WINDOWS_ICON}
  COMMAND icotool -c -o ${CVD_WINDOWS_ICON} ${icon_pngs} -r ${large_png}
  DEPENDS ${icon_pngs} ${large_png} VERBATIM)

# The event log's message table: messages.rc and messages.h (CVD_FATAL_ERROR).
# In the build tree's platform/windows, so that the program includes it as
# "platform/windows/messages.h".
set(CVD_WINDOWS_MESSAGES_DIR ${CMAKE_BINARY_DIR}/platform/windows)
add_custom_command(OUTPUT ${CVD_WINDOWS_MESSAGES_DIR}/messages.rc ${CVD_WINDOWS_MESSAGES_DIR}/messages.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CVD_WINDOWS_MESSAGES_DIR}
  COMMAND x86_64-w64-mingw32-windmc -h ${CVD_WINDOWS_MESSAGES_DIR} -r ${CVD_WINDOWS_MESSAGES_DIR}
          ${cvd_resources_dir}/messages.mc
  DEPENDS ${cvd_resources_dir}/messages.mc VERBATIM)
add_custom_target(cvd_windows_artwork DEPENDS ${CVD_WINDOWS_ICON} ${CVD_WINDOWS_MESSAGES_DIR}/messages.h)

# cvd_windows_rc(NAME FILE-NAME DESCRIPTION [PROGRAM] [MESSAGES]): writes
# NAME.rc, with the version resource of FILE-NAME (a .exe or a .dll);
# PROGRAM adds the icon and the application manifest, MESSAGES the event
# log's message table. Sets NAME_rc to its path.
function(cvd_windows_rc name file_name description)
  cmake_parse_arguments(arg "PROGRAM;MESSAGES" "" "" ${ARGN})
  set(RC_NAME ${name})
  set(RC_FILE_NAME ${file_name})
  set(RC_DESCRIPTION "${description}")
  set(RC_EXTRA "")
  if(file_name MATCHES "[.]exe$")
    set(RC_FILE_TYPE VFT_APP)
  else()
    set(RC_FILE_TYPE VFT_DLL)
  endif()
  if(arg_PROGRAM)
    configure_file(${cvd_resources_dir}/program.manifest.in ${cvd_resources_out}/${name}.manifest @ONLY)
    # IDI_ICON1 is the icon Qt gives the program's windows.
    string(APPEND RC_EXTRA "1 24 \"${cvd_resources_out}/${name}.manifest\"\n"
                           "IDI_ICON1 ICON \"${CVD_WINDOWS_ICON}\"\n")
  endif()
  if(arg_MESSAGES)
    string(APPEND RC_EXTRA "#include \"messages.rc\"\n")
  endif()
  configure_file(${cvd_resources_dir}/version.rc.in ${cvd_resources_out}/${name}.rc @ONLY)
  set(${name}_rc ${cvd_resources_out}/${name}.rc PARENT_SCOPE)
endfunction()

# cvd_windows_resources(TARGET FILE-NAME DESCRIPTION [PROGRAM] [MESSAGES]):
# TARGET's own resources, as cvd_windows_rc writes them.
function(cvd_windows_resources target file_name description)
  cvd_windows_rc(${target} ${file_name} "${description}" ${ARGN})
  target_sources(${target} PRIVATE ${${target}_rc})
  target_include_directories(${target} PRIVATE ${CVD_WINDOWS_MESSAGES_DIR})
  add_dependencies(${target} cvd_windows_artwork)
  set_source_files_properties(${${target}_rc} PROPERTIES
    OBJECT_DEPENDS "${CVD_WINDOWS_ICON};${CVD_WINDOWS_MESSAGES_DIR}/messages.h")
endfunction()
