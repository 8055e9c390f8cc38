# Files shipped beside the program (data/System, the sample map) are copied
# into the program folder by every build, but a file that the program or
# the user has changed there since a build put it is left as it is: the
# captured features, the saved map and its bookmarks live in that folder.
#
# Each folder keeps a list of what the build put there, ".zn-built" (one
# "<sha256> <relative path>" line per file). A file is (re)copied when it is
# missing, or when it still holds what the list says the build put there, or
# when no list names it and it already equals its source. Anything else is
# the user's and stays, and with it every file of its dataset (the same
# folder and base name: a shapefile's .shp, .shx, .dbf, ...), so the files
# of a layer never mix two versions; the build names them. An index file
# of a bundled dataset (.sbn, .sbx, .ain, .aih) that the bundle does not
# ship was made there for the files beside it: it counts as a changed file
# of its dataset. Deleting the changed files (or the folder) and building
# again brings the bundled dataset back.
#
# Files are written beside their target as "<name>.zn-new" and renamed over
# it; what a stopped build left under such a name is removed by the next.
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

# The dataset a file belongs to: its folder and its name up to the first
# dot, without regard to case ("Roads.shp", "ROADS.DBF" and "roads.shp.xml"
# are one).
function(_zn_dataset_of file out)
  get_filename_component(dir "${file}" DIRECTORY)
  get_filename_component(name "${file}" NAME)
  string(FIND "${name}" "." dot)
  if(dot GREATER 0)
    string(SUBSTRING "${name}" 0 ${dot} name)
  endif()
  string(TOLOWER "${dir}/${name}" key)
  set(${out} "${key}" PARENT_SCOPE)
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
  file(GLOB_RECURSE leftovers LIST_DIRECTORIES false "${DEST}/*.zn-new")
  if(leftovers)
    file(REMOVE ${leftovers})
  endif()
  file(GLOB_RECURSE files RELATIVE "${SOURCE}" LIST_DIRECTORIES false "${SOURCE}/*")
  list(SORT files)

  # First what each file is: "copy" (missing, or as the build put it),
  # "same" (already the bundled one), "dir" (a folder stands there) or
  # "changed" (the user's).
  set(states "")
  set(records "")
  set(wants "")
  set(changed_sets "")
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
    if(NOT EXISTS "${target}")
      set(state copy)
    elseif(IS_DIRECTORY "${target}")
      set(state dir)
    else()
      file(SHA256 "${target}" have)
      if(have STREQUAL want)
        set(state same)
        set(record "${want}")
      elseif(record AND have STREQUAL record)
        set(state copy)
      else()
        set(state changed)
        _zn_dataset_of("${f}" set_name)
        list(APPEND changed_sets "${set_name}")
      endif()
    endif()
    if(NOT record)
      set(record "-")
    endif()
    list(APPEND states ${state})
    list(APPEND records ${record})
    list(APPEND wants ${want})
  endforeach()

  # Index files made in the program folder for a bundled dataset.
  set(shipped "")
  set(bundled_sets "")
  foreach(f ${files})
    string(TOLOWER "${f}" lower)
    list(APPEND shipped "${lower}")
    _zn_dataset_of("${f}" set_name)
    list(APPEND bundled_sets "${set_name}")
  endforeach()
  file(GLOB_RECURSE present RELATIVE "${DEST}" LIST_DIRECTORIES false "${DEST}/*")
  list(SORT present)
  set(own_indexes "")
  foreach(f ${present})
    string(TOLOWER "${f}" lower)
    if(NOT lower MATCHES "\\.(sbn|sbx|ain|aih)$")
      continue()
    endif()
    list(FIND shipped "${lower}" at)
    _zn_dataset_of("${f}" set_name)
    list(FIND bundled_sets "${set_name}" bundled)
    if(at EQUAL -1 AND NOT bundled EQUAL -1)
      list(APPEND own_indexes "${f}")
      list(APPEND changed_sets "${set_name}")
    endif()
  endforeach()

  # The files of one dataset (one folder and base name: a shapefile's .shp,
  # .shx, .dbf, .prj, .cpg, .sbn, .sbx...) belong together: when the user
  # changed one, every one of them stays as it is, missing ones too, so a
  # newer bundled .shp never lands beside the user's .dbf.
  set(kept "${own_indexes}")
  set(kept_with "")
  set(new_list "")
  set(i 0)
  foreach(f ${files})
    list(GET states ${i} state)
    list(GET records ${i} record)
    list(GET wants ${i} want)
    math(EXPR i "${i} + 1")
    if(record STREQUAL "-")
      set(record "")
    endif()
    set(target "${DEST}/${f}")
    _zn_dataset_of("${f}" set_name)
    list(FIND changed_sets "${set_name}" at)
    if(state STREQUAL "changed")
      list(APPEND kept "${f}")
    elseif(NOT at EQUAL -1 AND NOT state STREQUAL "same")
      list(APPEND kept_with "${f}")
    elseif(state STREQUAL "copy")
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
  if(kept_with)
    string(REPLACE ";" ", " kept_text "${kept_with}")
    message(STATUS "${DEST}: kept with the changed files of their dataset: ${kept_text}")
  endif()
endif()
