# The growth chart: our chart class over Qt Charts.
add_library(frostbloom_chart STATIC
    ${CMAKE_CURRENT_LIST_DIR}/ChartError.h
    ${CMAKE_CURRENT_LIST_DIR}/ChartElement.h
    ${CMAKE_CURRENT_LIST_DIR}/ChartScale.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChartScale.h
    ${CMAKE_CURRENT_LIST_DIR}/GrowthChart.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GrowthChart.h
    ${CMAKE_CURRENT_LIST_DIR}/LineChart.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LineChart.h
)
target_include_directories(frostbloom_chart PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(frostbloom_chart PUBLIC Qt6::Widgets Qt6::Charts)
