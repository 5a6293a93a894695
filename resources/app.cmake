# Resources of the application shell: the built-in account mapping and the
# pictures of its windows, copied into the build's resources folder.
configure_file(${CMAKE_CURRENT_LIST_DIR}/mappingCW.csv ${CMAKE_BINARY_DIR}/resources/mappingCW.csv COPYONLY)
file(GLOB TALLYRIN_APP_PICTURES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/pictures/*)
foreach(picture ${TALLYRIN_APP_PICTURES})
  get_filename_component(name ${picture} NAME)
  configure_file(${picture} ${CMAKE_BINARY_DIR}/resources/pictures/${name} COPYONLY)
endforeach()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/mappingCW.csv DESTINATION share/tallyrin)
install(FILES ${TALLYRIN_APP_PICTURES} DESTINATION share/tallyrin/pictures)
# The desktop entry and the document types of the program.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tallyrin.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tallyrin-mime.xml DESTINATION share/mime/packages)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/pictures/Tallyrin.png DESTINATION share/icons/hicolor/256x256/apps
        RENAME tallyrin.png)
