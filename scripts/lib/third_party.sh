# The third-party sources: versions, Debian source packages and checksums, and where they
# are unpacked: ORVELUND_THIRD_PARTY_DIR, else the build tree's third_party/ (the tests
# configure scratch builds against the main tree's copy). Sourced by scripts/bootstrap
# (which fetches them), scripts/build and scripts/fuzz (which build with them); `build`
# must be set.
third_party=${ORVELUND_THIRD_PARTY_DIR:-$build/third_party}

# Dear ImGui: the window's GUI library (Debian's `imgui` source package).
imgui_version=1.90.1
imgui_package=imgui=$imgui_version+ds-1
imgui_tarball=imgui_$imgui_version+ds.orig.tar.xz
imgui_sha256=ecce377df0f90b292f15dcbd83d438bddc162b2388c881132bde18c787572a1c
imgui_dir=$third_party/imgui-$imgui_version

# libdeflate: the pack's inflater (installer and pack tool) and deflater (pack writer).
libdeflate_version=1.14
libdeflate_package=libdeflate=$libdeflate_version-1
libdeflate_tarball=libdeflate_$libdeflate_version.orig.tar.gz
libdeflate_sha256=89e7df898c37c3427b0f39aadcf733731321a278771d20fc553f92da8d4808ac
libdeflate_dir=$third_party/libdeflate-$libdeflate_version
