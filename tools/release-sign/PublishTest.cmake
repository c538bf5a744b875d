# The maker's steps of the README, run with the built tool: a key, a published release that the
# tool checks as a client will, and the refusals. cmake -DTOOL=... -DWORK=... -P PublishTest.cmake
function(run expect_ok)
  execute_process(COMMAND ${TOOL} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(expect_ok AND NOT rc EQUAL 0)
    message(FATAL_ERROR "release-sign ${ARGN}: exit ${rc}: ${err}")
  elseif(NOT expect_ok AND rc EQUAL 0)
    message(FATAL_ERROR "release-sign ${ARGN}: accepted, should have failed")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# The day `days` days after today, UTC.
function(day_after days var)
  execute_process(COMMAND date -u -d "+${days} days" +%Y-%m-%d OUTPUT_VARIABLE day
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "date -u -d: exit ${rc}")
  endif()
  set(${var} ${day} PARENT_SCOPE)
endfunction()
# The version file holds the version, the installer's digest and name, and a last day: with `days`,
# that many days from the day of the run (either side of a midnight; `first_day` is the one taken
# before the run). Without, any day (the exact one is release_sign_test's, which needs no date tool).
function(expect_version_file file version installer)
  file(STRINGS ${file} lines)
  file(SHA256 ${installer} digest)
  get_filename_component(name ${installer} NAME)
  set(expected "${version};${digest}  ${name};expires ")
  string(LENGTH "${expected}" head)
  string(SUBSTRING "${lines}" 0 ${head} start)
  string(SUBSTRING "${lines}" ${head} -1 day)
  if(NOT start STREQUAL expected OR NOT day MATCHES "^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
    message(FATAL_ERROR "${file} holds ${lines}, not ${version}, ${digest}  ${name}, expires YYYY-MM-DD")
  endif()
  if(ARGC GREATER 3)
    day_after(${ARGV3} last_day)
    if(NOT "${day}" STREQUAL "${ARGV4}" AND NOT "${day}" STREQUAL "${last_day}")
      message(FATAL_ERROR "${file} expires ${day}, not ${last_day}")
    endif()
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(key ${WORK}/release-key.pem)
set(deb ${WORK}/Tavrix-CLIENT-LINUX.deb)

run(TRUE genkey ${key})
set(public "${out}")
if(NOT public MATCHES "^[A-Za-z0-9+/]+=$")
  message(FATAL_ERROR "genkey printed no public key: ${public}")
endif()
run(FALSE genkey ${key}) # never over an existing key
run(TRUE pubkey ${key})
if(NOT out STREQUAL public)
  message(FATAL_ERROR "pubkey gave ${out}, genkey ${public}")
endif()

file(WRITE ${deb} "the release's installer\n")
run(TRUE publish ${key} 6.0.6.0 ${deb})
foreach(f Tavrix-CLIENT-LINUX.deb.sig VersCLIENT_LINUX.txt VersCLIENT_LINUX.txt.sig)
  if(NOT EXISTS ${WORK}/${f})
    message(FATAL_ERROR "publish wrote no ${f}")
  endif()
endforeach()
expect_version_file(${WORK}/VersCLIENT_LINUX.txt 6.0.6.0 ${deb})
run(TRUE verify ${public} ${WORK}/VersCLIENT_LINUX.txt)
run(TRUE verify ${public} ${deb})

run(FALSE publish ${key} -6.0.6 ${deb}) # not a version
file(COPY_FILE ${deb} ${WORK}/setup.deb)
run(FALSE publish ${key} 6.0.6.0 ${WORK}/setup.deb) # a name no client asks for
file(APPEND ${deb} "changed after signing\n")
run(FALSE verify ${public} ${deb})

# scripts/publish.sh on a package as package.sh names it: the four files of the release in a folder
# of their own, checked with the client's verification, and the packages it must refuse.
if(NOT PUBLISH_SCRIPT)
  return()
endif()
find_program(DPKG_DEB dpkg-deb REQUIRED)
# A package of the given version whose client holds the given public key, as the build embeds it.
function(make_package deb version public)
  set(root ${WORK}/package_root)
  file(REMOVE_RECURSE ${root})
  file(WRITE ${root}/DEBIAN/control "Package: kalmiro-zentiqa-client\nVersion: ${version}\n"
    "Architecture: all\nMaintainer: Maker <maker@example.org>\nDescription: client\n")
  file(WRITE ${root}/usr/lib/kalmiro-zentiqa-client/QorvClient "program bytes ${public} more bytes\n")
  execute_process(COMMAND ${DPKG_DEB} --root-owner-group --build ${root} ${deb}
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb: ${err}")
  endif()
endfunction()
function(publish expect_ok deb version outdir)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env RELEASE_SIGN=${TOOL}
                  bash ${PUBLISH_SCRIPT} ${ARGN} ${key} ${version} ${outdir} ${deb}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expect_ok AND NOT rc EQUAL 0)
    message(FATAL_ERROR "publish.sh ${version} ${deb}: exit ${rc}: ${err}")
  elseif(NOT expect_ok AND rc EQUAL 0)
    message(FATAL_ERROR "publish.sh ${version} ${deb}: accepted, should have failed")
  endif()
endfunction()

set(release ${WORK}/release)
make_package(${WORK}/client_6.0.6.0_all.deb 6.0.6.0 ${public})
day_after(30 day)
publish(TRUE ${WORK}/client_6.0.6.0_all.deb 6.0.6.0 ${release} --valid-days 30)
file(GLOB written RELATIVE ${release} ${release}/*)
list(SORT written)
if(NOT written STREQUAL "Tavrix-CLIENT-LINUX.deb;Tavrix-CLIENT-LINUX.deb.sig;VersCLIENT_LINUX.txt;VersCLIENT_LINUX.txt.sig")
  message(FATAL_ERROR "publish.sh wrote ${written}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/client_6.0.6.0_all.deb
                ${release}/Tavrix-CLIENT-LINUX.deb RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "the published installer is not the package")
endif()
expect_version_file(${release}/VersCLIENT_LINUX.txt 6.0.6.0 ${release}/Tavrix-CLIENT-LINUX.deb 30 ${day})
run(TRUE verify ${public} ${release}/VersCLIENT_LINUX.txt)
run(TRUE verify ${public} ${release}/Tavrix-CLIENT-LINUX.deb)

# Refused before anything is written: a version that is not the package's (its clients would be
# offered it again after installing it), and a client that does not trust the signing key.
publish(FALSE ${WORK}/client_6.0.6.0_all.deb 6.0.7.0 ${WORK}/refused)
publish(FALSE ${WORK}/client_6.0.6.0_all.deb 6.0.6.0 ${WORK}/refused --valid-days 0)
run(TRUE genkey ${WORK}/other-key.pem)
make_package(${WORK}/client_other_key.deb 6.0.6.0 ${out})
publish(FALSE ${WORK}/client_other_key.deb 6.0.6.0 ${WORK}/refused)
if(EXISTS ${WORK}/refused)
  message(FATAL_ERROR "a refused release left ${WORK}/refused")
endif()
