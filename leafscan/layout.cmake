# leafscan, second half: layout, tables, page pipeline, Markdown renderer, cleanup, the
# `leafscan` driver and their tests. Included from CMakeLists.txt.
target_sources(leafscan PRIVATE
  src/layout/columns.cpp
  src/layout/font_statistics.cpp
  src/layout/layout_util.cpp
  src/layout/page_pipeline.cpp
  src/layout/spans.cpp
  src/layout/table_detector.cpp
  src/layout/text_blocks.cpp
  src/layout/text_lines.cpp
  src/render/cleanup.cpp
  src/render/convert.cpp
  src/render/markdown.cpp
)
target_link_libraries(leafscan PRIVATE PkgConfig::RE2 PkgConfig::ICU)

add_executable(leafscan_cli tool/leafscan_main.cpp)
set_target_properties(leafscan_cli PROPERTIES OUTPUT_NAME leafscan)
target_link_libraries(leafscan_cli PRIVATE leafscan)

if(QUILLET_TESTS)
  add_executable(leafscan_layout_tests
    tests/layout/cleanup_test.cpp
    tests/layout/columns_test.cpp
    tests/layout/end_to_end_test.cpp
    tests/layout/fonts_lines_blocks_test.cpp
    tests/layout/pipeline_test.cpp
    tests/layout/property_test.cpp
    tests/layout/render_test.cpp
    tests/layout/spans_test.cpp
    tests/layout/table_test.cpp
  )
  target_include_directories(leafscan_layout_tests PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_compile_definitions(leafscan_layout_tests PRIVATE
    POINTERHOLDER_TRANSITION=4
    LEAFSCAN_FIXTURE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures"
    LEAFSCAN_CLI="$<TARGET_FILE:leafscan_cli>")
  target_link_libraries(leafscan_layout_tests PRIVATE leafscan GTest::gtest_main)
  add_dependencies(leafscan_layout_tests leafscan_cli)
  gtest_discover_tests(leafscan_layout_tests PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
endif()
