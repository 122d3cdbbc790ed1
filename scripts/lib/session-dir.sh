# shellcheck shell=bash
# Sourced by the session scripts (X, sway, GNOME, KDE).
#
# Removes a session's folder. What the session bus started can outlive the
# session: Qt 6.8 programs ask the desktop portal, whose document portal
# mounts a folder (FUSE) in the session's runtime directory. Everything
# mounted below the folder is unmounted first, so the folder goes whole.
remove_session_dir() {
  local dir=$1 mount
  for mount in $(awk -v d="$dir" 'index($2, d "/") == 1 { print $2 }' /proc/mounts); do
    umount -l "$mount" 2>/dev/null || fusermount3 -u -z "$mount" 2>/dev/null || true
  done
  rm -rf --one-file-system "$dir"
}
