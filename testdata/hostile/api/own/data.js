window.ownScript = "OWN-DATA";
