# The Debian packages the build and the tests use; install-deps and check-deps read this list.
VARNEL_PACKAGES=(
  g++ cmake ninja-build pkg-config ccache python3 git
  # The fastest linker Debian has; the build falls back to lld or ld without it.
  mold
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libxcb1-dev xvfb desktop-file-utils  # X11's window list (xcb); its test on Xvfb; the desktop entry's check
  qt6-image-formats-plugins
  libsqlite3-dev
  libxml2-dev
  libplist-dev
  libexiv2-dev
  # The fixtures' CMYK JPEGs, which Qt cannot write.
  libjpeg-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libicu-dev
  # Crash reports carry the last hour of the user's systemd journal (sd-journal).
  libsystemd-dev
  # The update framework checks downloads' Ed25519 signatures (libssl-dev); its
  # tests and the support submission's make keys and TLS certificates for
  # servers on 127.0.0.1 with the openssl command.
  libssl-dev openssl
  libgtest-dev libgmock-dev googletest
  libbenchmark-dev
  dbus-daemon dbus-bin
  tzdata locales unzip bzip2
  fonts-dejavu-core
  # Only the benchmarks' yardsticks: duplicate finding, thumbnails.
  jdupes libvips-tools imagemagick
)
