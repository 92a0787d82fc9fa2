# What each folder of src/ lets others include. A library's headers are
# included as "folder/name.h" from a directory of the build that holds its
# public headers alone: each there a one-line header that includes the
# real one (so that messages and editors still name the real file). What
# is left out of it, such as the platform layer's system-specific headers,
# no other folder can include: the build refuses it. The library's own
# files see every header of their folder, through a root of their own.

# All the headers of the current folder, for `variable`.
function(prac_folder_headers variable)
  file(GLOB headers RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.inc)
  set(${variable} ${headers} PARENT_SCOPE)
endfunction()

# A root `name` in the build holding `headers` of the current folder under
# the folder's name, added to `target`'s include directories in `scope`.
function(prac_header_root target scope name)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(root ${PROJECT_BINARY_DIR}/include/${name})
  # A header taken off the list must not stay includable.
  file(GLOB stale ${root}/${folder}/*)
  foreach(header ${ARGN})
    set(forward ${root}/${folder}/${header})
    list(REMOVE_ITEM stale ${forward})
    file(CONFIGURE OUTPUT ${forward} CONTENT "#include \"${CMAKE_CURRENT_SOURCE_DIR}/${header}\"\n" @ONLY)
  endforeach()
  if(stale)
    file(REMOVE ${stale})
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# The library `target` of the current folder, all of whose headers are
# public.
function(prac_library_headers target)
  prac_folder_headers(all)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL INTERFACE_LIBRARY)
    prac_header_root(${target} INTERFACE ${target} ${all})
  else()
    prac_header_root(${target} PUBLIC ${target} ${all})
  endif()
endfunction()
