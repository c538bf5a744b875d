# The Debian package a school installs (bash scripts/package.sh builds it; bash scripts/check-package.sh
# checks it). Its files are laid out the Debian way, apart from the plain `cmake --install`, which
# keeps the program and its example tests together in one folder, as a portable copy wants them:
#
#   /usr/bin/kalmiro-zentiqa-client      -> ../lib/kalmiro-zentiqa-client/QorvClient
#   /usr/lib/kalmiro-zentiqa-client/     the client and its modules (qorv-camera.so, loaded when a scan
#                                        starts; qorv-web.so, when a look-up or an update check first goes
#                                        to the web). It looks for the example tests next to itself and
#                                        makes Doc/ and Res/ there: links to the tests, both folders
#                                        shipped, so a start writes nothing under /usr, even as root.
#                                        QorvClient.ini is a link to the settings in /etc.
#   /usr/share/kalmiro-zentiqa-client/   the example tests
#   /etc/kalmiro-zentiqa-client/QorvClient.ini   the school's settings, all commented out (a conffile)
#   /usr/bin/demo-class-server, testfile-inspect, release-sign
#   the exam session: /usr/share/wayland-sessions/kalmiro-zentiqa-client-exam.desktop runs
#   /usr/lib/kalmiro-zentiqa-client/exam-session (the client alone under cage, in exam mode);
#   /usr/sbin/kalmiro-zentiqa-client-exam-setup prepares a workstation for it (man page in section 8)
#   desktop entry, AppStream metadata, icons from the SVG at the usual sizes, man pages, copyright.
#
# Only the "deb" install component goes into the package.
if(NOT QORV_BUILD_UI OR QORV_SANITIZE OR QORV_FUZZ)
  return()
endif()

set(QORV_PACKAGE_NAME kalmiro-zentiqa-client)
# Reverse domain name of the maker's web address: the name of the desktop entry, the icon and the
# AppStream component.
set(QORV_APP_ID example.kalmiro_zentiqa.Client)
set(QORV_PACKAGE_MAINTAINER "Kalmiro Zentiqa <support@kalmiro-zentiqa.example>")
set(QORV_ICON_SIZES 16 22 24 32 48 64 128 256)

set(pkg_src ${CMAKE_SOURCE_DIR}/packaging)
set(pkg_out ${CMAKE_BINARY_DIR}/packaging)
set(program_dir lib/${QORV_PACKAGE_NAME})
set(share_dir share/${QORV_PACKAGE_NAME})
set(etc_dir /etc/${QORV_PACKAGE_NAME})
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The release date: SOURCE_DATE_EPOCH when set (package.sh gives the last commit's), else today.
string(TIMESTAMP QORV_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP QORV_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)

configure_file(${pkg_src}/${QORV_APP_ID}.metainfo.xml.in ${pkg_out}/${QORV_APP_ID}.metainfo.xml @ONLY)
configure_file(${pkg_src}/QorvClient.ini.in ${pkg_out}/QorvClient.ini @ONLY)
configure_file(${pkg_src}/changelog.in ${pkg_out}/changelog @ONLY)
file(WRITE ${pkg_out}/conffiles "${etc_dir}/QorvClient.ini\n")

# Links and the two empty folders, made here and installed as they are.
file(MAKE_DIRECTORY ${pkg_out}/links ${pkg_out}/empty)
function(qorv_package_link name target)
  file(CREATE_LINK ${target} ${pkg_out}/links/${name} SYMBOLIC)
endfunction()
qorv_package_link(kalmiro-zentiqa-client ../lib/${QORV_PACKAGE_NAME}/QorvClient)
qorv_package_link(QorvClient.ini ${etc_dir}/QorvClient.ini)
set(example_tests)
foreach(name prova_en prova_it prova_pt)
  qorv_package_link(${name}.qvty ../../${share_dir}/${name}.qvty)
  list(APPEND example_tests ${CMAKE_BINARY_DIR}/bin/${name}.qvty)
endforeach()

# The icon, drawn from the SVG by the window's own picture routine.
add_executable(icon-render ${pkg_src}/icon-render.cpp)
target_link_libraries(icon-render PRIVATE qorv_picture_render)
set(icon_svg ${CMAKE_SOURCE_DIR}/src/ui/resources/pictures/brand.svg)
set(icon_pngs)
foreach(size ${QORV_ICON_SIZES})
  list(APPEND icon_pngs ${pkg_out}/icons/${size}x${size}.png)
endforeach()
add_custom_command(OUTPUT ${icon_pngs}
  COMMAND icon-render ${icon_svg} ${pkg_out}/icons ${QORV_ICON_SIZES}
  DEPENDS icon-render ${icon_svg}
  COMMENT "Rendering the desktop icon"
  VERBATIM)

# Man pages and the changelog compressed as Debian wants them: best ratio, no name or time inside.
set(gzipped)
function(qorv_gzip source out_var)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${pkg_out}/gz/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${pkg_out}/gz/${name}
    COMMAND gzip -9nf ${pkg_out}/gz/${name}
    DEPENDS ${source}
    VERBATIM)
  set(${out_var} ${pkg_out}/gz/${name}.gz PARENT_SCOPE)
endfunction()
set(man_pages)
foreach(page kalmiro-zentiqa-client demo-class-server testfile-inspect release-sign)
  qorv_gzip(${pkg_src}/man/${page}.1 gz)
  list(APPEND man_pages ${gz})
endforeach()
qorv_gzip(${pkg_src}/man/${QORV_PACKAGE_NAME}-exam-setup.8 admin_man_page)
qorv_gzip(${pkg_out}/changelog changelog_gz)

add_custom_target(package_files ALL DEPENDS ${icon_pngs} ${man_pages} ${admin_man_page} ${changelog_gz})

set(c COMPONENT deb)
install(TARGETS QorvClient RUNTIME DESTINATION ${program_dir} ${c})
# The camera and web modules, which the client looks for beside itself only.
install(TARGETS qorv_camera qorv_web LIBRARY DESTINATION ${program_dir} ${c})
install(TARGETS demo-class-server testfile-inspect release-sign RUNTIME DESTINATION bin ${c})
install(FILES ${pkg_out}/links/kalmiro-zentiqa-client DESTINATION bin ${c})
install(FILES ${example_tests} DESTINATION ${share_dir} ${c})
install(FILES ${pkg_out}/links/prova_en.qvty ${pkg_out}/links/prova_it.qvty ${pkg_out}/links/prova_pt.qvty
  ${pkg_out}/links/QorvClient.ini DESTINATION ${program_dir} ${c})
install(DIRECTORY ${pkg_out}/empty/ DESTINATION ${program_dir}/Doc ${c})
install(DIRECTORY ${pkg_out}/empty/ DESTINATION ${program_dir}/Res ${c})
install(FILES ${pkg_out}/QorvClient.ini DESTINATION ${etc_dir} ${c})
install(FILES ${pkg_src}/${QORV_APP_ID}.desktop DESTINATION share/applications ${c})
install(FILES ${pkg_out}/${QORV_APP_ID}.metainfo.xml DESTINATION share/metainfo ${c})
foreach(size ${QORV_ICON_SIZES})
  install(FILES ${pkg_out}/icons/${size}x${size}.png DESTINATION share/icons/hicolor/${size}x${size}/apps
    RENAME ${QORV_APP_ID}.png ${c})
endforeach()
install(FILES ${icon_svg} DESTINATION share/icons/hicolor/scalable/apps RENAME ${QORV_APP_ID}.svg ${c})
install(FILES ${man_pages} DESTINATION share/man/man1 ${c})
install(FILES ${admin_man_page} DESTINATION share/man/man8 ${c})
install(PROGRAMS ${pkg_src}/exam-session DESTINATION ${program_dir} ${c})
install(FILES ${pkg_src}/${QORV_PACKAGE_NAME}-exam.desktop DESTINATION share/wayland-sessions ${c})
install(PROGRAMS ${pkg_src}/${QORV_PACKAGE_NAME}-exam-setup DESTINATION sbin ${c})
install(FILES ${pkg_src}/copyright DESTINATION share/doc/${QORV_PACKAGE_NAME} ${c})
install(FILES ${changelog_gz} DESTINATION share/doc/${QORV_PACKAGE_NAME} ${c})

set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_NAME ${QORV_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kalmiro Zentiqa")
set(CPACK_PACKAGE_CONTACT ${QORV_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL deb)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME ${QORV_PACKAGE_NAME})
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QORV_AUTHOR_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside the libraries dpkg-shlibdeps finds: Qt's SVG plugins, which draw a picture at a size the build
# did not render. Recommended (apt installs them unless told not to): cage and the Wayland platform for
# the exam session, which is offered only where cage is installed and which the exam set-up refuses to
# log into without both (on a desktop, without the Wayland platform Qt takes X11 through XWayland); and
# GStreamer's video plugins for the camera of the QR scan. The client itself runs without them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cage, qt6-wayland, gstreamer1.0-plugins-good")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${pkg_out}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "classroom test client for students")
set(CPACK_PACKAGE_DESCRIPTION "The student's program of the Kalmiro Zentiqa classroom testing suite. It
reaches the teacher's class server on the school network or through a teacher
code, receives the test, lets the student answer it within its time limits
and sends the answers back, keeping a copy on the workstation. A built-in
example test runs without any server.

An exam login session runs the client alone and full screen under the kiosk
compositor cage, and kalmiro-zentiqa-client-exam-setup prepares a workstation
for it (an exam account, automatic log-in, no text consoles) and undoes it.

Also in the package: demo-class-server, a small class server for trying the
client without the teacher's program; testfile-inspect, which shows a test or
answers file as the client reads it; release-sign, which checks the maker's
signature of a downloaded release.")
include(CPack)
