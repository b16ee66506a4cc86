add_executable(chart_tests
    ${CMAKE_CURRENT_LIST_DIR}/ChartMainTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChartScaleTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LineChartTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GrowthChartTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChartRenderingTest.cpp
)
target_link_libraries(chart_tests PRIVATE frostbloom_chart frostbloom_model GTest::gtest)
gtest_discover_tests(chart_tests PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
