# labels_part(<target> SOURCES <files...> [LINKS <targets...>]): one part of the tree as a static library.
# Its headers are reached as "<folder>/<name>.h" from the source root, through an include folder of the build
# that holds links to this part's own headers only, so a target sees the headers of the parts it links and no
# others.
function(labels_part target)
    cmake_parse_arguments(PART "" "" "SOURCES;LINKS" ${ARGN})
    add_library(${target} STATIC ${PART_SOURCES})
    target_link_libraries(${target} PUBLIC ${PART_LINKS})
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    set(stage ${CMAKE_BINARY_DIR}/include/${target})
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    file(REMOVE_RECURSE ${stage})
    file(MAKE_DIRECTORY ${stage}/${folder})
    foreach(source IN LISTS PART_SOURCES)
        if(source MATCHES "\\.h$")
            file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${stage}/${folder}/${source} SYMBOLIC)
        endif()
    endforeach()
    target_include_directories(${target} PUBLIC ${stage})
endfunction()
