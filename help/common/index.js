// The page to show comes after "?" (for example index.html?frmMain.htm#grdDevices);
// only a page of this folder is shown, anything else shows the overview.
(function () {
  var page = decodeURIComponent(location.search.substring(1));
  if (!/^[A-Za-z0-9_][A-Za-z0-9_ .-]*\.htm$/i.test(page) || page.indexOf("..") >= 0)
    page = "Start.htm";
  var anchor = /^#[A-Za-z0-9_.-]+$/.test(location.hash) ? location.hash : "";
  document.getElementById("content").src = page + anchor;
})();
