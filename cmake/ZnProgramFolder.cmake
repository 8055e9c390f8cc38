# Files shipped beside the program (data/System, the sample map) are copied
# into the program folder by every build, but a file that the program or
# the user has changed there since a build put it is left as it is: the
# captured features, the saved map and its bookmarks live in that folder.
#
# Each folder keeps a list of what the build put there, ".zn-built" (one
# "<sha256> <relative path>" line per file). A file is (re)copied when it is
# missing, or when it still holds what the list says the build put there, or
# when no list names it and it already equals its source. Anything else is
# the user's and stays. Deleting a file (or the folder) and building again
# brings the bundled one back.
#
# As a function: zn_program_files(<target> <source folder> <folder name>)
# copies into <target's folder>/<folder name> whenever <target> is built
# (a step of its own that always runs, so a deleted file comes back with
# any build). As a script:
#   cmake -DSOURCE=<folder> -DDEST=<folder> -P ZnProgramFolder.cmake

set(ZN_PROGRAM_FOLDER_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(zn_program_files target source name)
  add_custom_target(${target}_${name}_files
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DDEST=$<TARGET_FILE_DIR:${target}>/${name}
            -P ${ZN_PROGRAM_FOLDER_SCRIPT}
    VERBATIM)
  add_dependencies(${target} ${target}_${name}_files)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT SOURCE OR NOT DEST OR NOT IS_DIRECTORY "${SOURCE}")
    message(FATAL_ERROR "ZnProgramFolder: SOURCE (a folder) and DEST are needed")
  endif()
  set(list_file "${DEST}/.zn-built")
  set(built "")
  if(EXISTS "${list_file}")
    file(STRINGS "${list_file}" built)
  endif()
  file(MAKE_DIRECTORY "${DEST}")
  file(GLOB_RECURSE files RELATIVE "${SOURCE}" LIST_DIRECTORIES false "${SOURCE}/*")
  list(SORT files)
  set(kept "")
  set(new_list "")
  foreach(f ${files})
    file(SHA256 "${SOURCE}/${f}" want)
    set(target "${DEST}/${f}")
    set(record "")
    foreach(line ${built})
      string(FIND "${line}" " " space)
      if(space GREATER 0)
        math(EXPR from "${space} + 1")
        string(SUBSTRING "${line}" ${from} -1 path)
        if(path STREQUAL f)
          string(SUBSTRING "${line}" 0 ${space} record)
        endif()
      endif()
    endforeach()
    set(copy FALSE)
    if(NOT EXISTS "${target}")
      set(copy TRUE)
    elseif(IS_DIRECTORY "${target}")
      set(copy FALSE)
    else()
      file(SHA256 "${target}" have)
      if(have STREQUAL want)
        set(copy FALSE)
        set(record "${want}")
      elseif(record AND have STREQUAL record)
        set(copy TRUE)
      else()
        set(copy FALSE)
        list(APPEND kept "${f}")
      endif()
    endif()
    if(copy)
      get_filename_component(dir "${target}" DIRECTORY)
      file(MAKE_DIRECTORY "${dir}")
      # Written beside and renamed over, so a stopped build leaves no half
      # file behind.
      file(COPY_FILE "${SOURCE}/${f}" "${target}.zn-new")
      file(RENAME "${target}.zn-new" "${target}")
      set(record "${want}")
    endif()
    if(record)
      list(APPEND new_list "${record} ${f}")
    endif()
  endforeach()
  string(REPLACE ";" "\n" text "${new_list}")
  file(WRITE "${list_file}.zn-new" "${text}\n")
  file(RENAME "${list_file}.zn-new" "${list_file}")
  if(kept)
    string(REPLACE ";" ", " kept_text "${kept}")
    message(STATUS "${DEST}: kept as changed there: ${kept_text}")
  endif()
endif()
