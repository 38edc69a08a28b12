if(NOT TARGET sontra52_resource_builders)
  add_library(sontra52_resource_builders STATIC ${CMAKE_CURRENT_LIST_DIR}/support/resource_builders.cpp)
  target_include_directories(sontra52_resource_builders PUBLIC ${CMAKE_CURRENT_LIST_DIR}/support
    ${PROJECT_SOURCE_DIR}/include)
  target_compile_options(sontra52_resource_builders PRIVATE ${SONTRA52_WARNINGS})
endif()
