# The sanitizer build: ASan and UBSan on every target, failing at the first finding. Every executable links the
# run-time defaults below, so any test or program of this tree, however it is started, runs as CI runs it.
add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
add_link_options(-fsanitize=address,undefined)
if(LABELS_FUZZ)
    # Coverage feedback for libFuzzer in all our code; only the fuzz targets link the fuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

add_library(labels_sanitizer_defaults OBJECT ${CMAKE_CURRENT_LIST_DIR}/sanitizers/defaults.cpp)
target_compile_definitions(labels_sanitizer_defaults PRIVATE
    LABELS_SUPPRESSIONS_DIR="${CMAKE_CURRENT_LIST_DIR}/sanitizers")
# Linked as objects into each later target, so the defaults cannot be dropped as an unused archive member.
link_libraries(labels_sanitizer_defaults)
