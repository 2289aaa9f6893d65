/*
 * Builds the strings a simulated disk shows to device enumeration: instance ID, hardware IDs,
 * friendly name, interface path and SCSI location. IdentityOf trims and upper-cases the INQUIRY
 * vendor, product and revision, then picks a USBSTOR or a SCSI form by bus. It derives the
 * interface path last, so the path follows any instance ID the scenario forces.
 */
#include "sim/device_identity.h"

#include <cctype>
#include <cstdio>
#include <initializer_list>

#include "platform/storage_records.h"

namespace vk::sim {

namespace {

// Instance IDs carry names upper-cased, spaces as '_'.
std::string IdText(std::string text) {
  // "USB FLASH" becomes "USB_FLASH"; the unsigned char cast keeps toupper defined for bytes above
  // 127.
  for (char& c : text) {
    c = c == ' ' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trimmed(const std::string& text) {
  const auto end = text.find_last_not_of(' ');
  // Only trailing spaces go: "ATA     " gives "ATA", a string of only spaces gives an empty
  // string, and leading spaces stay.
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// Words joined by single spaces, the empty ones left out.
std::string Words(std::initializer_list<std::string> words) {
  std::string text;
  for (const std::string& w : words) {
    const std::string t = Trimmed(w);
    if (t.empty()) continue;
    text += (text.empty() ? "" : " ") + t;
  }
  return text;
}

// The bus enumerator's unique part: parent ID, then the SCSI address.
std::string InstanceSuffix(const DiskConfig& disk) {
  // With no SCSI address the port is 0x40 plus the disk number, so disk 5 gives
  // "5&1a2b405&0&000000". SCSI port 2, target 0, lun 0 gives "5&1a2b3c2&0&000000".
  const int port = disk.scsi ? disk.scsi->port : 0x40 + disk.number;
  char text[48];
  std::snprintf(text, sizeof text, "5&%x&0&%02x%02x%02x", 0x1a2b3c0 + port, 0,
                disk.scsi ? disk.scsi->target : 0, disk.scsi ? disk.scsi->lun : 0);
  return text;
}

}  // namespace

DiskIdentity IdentityOf(const DiskConfig& disk, const std::optional<std::string>& usbInstance) {
  DiskIdentity id;
  const InquiryData& q = disk.inquiry;
  const bool usb = disk.bus == platform::bus::kUsb;
  const std::string ven = IdText(Trimmed(q.vendor));
  const std::string prod = IdText(Trimmed(q.product));
  const std::string rev = IdText(Trimmed(q.revision));
  if (usb) {
    id.instanceId = "USBSTOR\\DISK&VEN_" + ven + "&PROD_" + prod + "&REV_" + rev + "\\" +
                    usbInstance.value_or(disk.serial + "&0");
    id.hardwareIds = {"USBSTOR\\Disk" + ven + prod + rev, "USBSTOR\\Disk" + ven + prod, "USBSTOR\\Disk",
                      "GenDisk"};
    id.friendlyName = Words({q.vendor, q.product, "USB Device"});
  } else {
    id.instanceId = "SCSI\\DISK&VEN_" + ven + "&PROD_" + prod + "\\" + InstanceSuffix(disk);
    id.hardwareIds = {"SCSI\\Disk" + ven + prod + rev, "SCSI\\Disk" + ven + prod, "SCSI\\Disk", "GenDisk"};
    id.friendlyName = disk.nvme ? "NVMe " + disk.nvme->model : Words({q.vendor, q.product});
  }
  // The scenario's own instance ID replaces the built one before the path below is made. Hardware
  // IDs and the friendly name keep their INQUIRY-based forms.
  if (disk.instanceId) id.instanceId = *disk.instanceId;
  std::string path = id.instanceId;
  for (char& c : path) {
    if (c == '\\') c = '#';
  }
  // Backslashes become '#' and everything is lower-cased, so "SCSI\DISK&..." becomes
  // "\\?\scsi#disk&...#" followed by the lower-cased interface class.
  id.interfacePath = "\\\\?\\" + Lower(path) + "#" + Lower(kDiskInterfaceClass);
  id.description = "Disk drive";
  id.service = "disk";
  if (disk.scsi) {
    char text[64];
    std::snprintf(text, sizeof text, "Bus Number 0, Target Id %d, LUN %d", disk.scsi->target, disk.scsi->lun);
    id.location = text;
  }
  return id;
}

}  // namespace vk::sim
