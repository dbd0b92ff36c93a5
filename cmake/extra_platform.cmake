# The platform layer's Linux backends talk to the X server directly (message box, overlay).
if(TARGET qrv_platform)
  get_target_property(qrv_platform_type qrv_platform TYPE)
  if(qrv_platform_type STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(qrv_platform INTERFACE PkgConfig::X11LIBS)
  else()
    target_link_libraries(qrv_platform PUBLIC PkgConfig::X11LIBS)
  endif()
endif()
