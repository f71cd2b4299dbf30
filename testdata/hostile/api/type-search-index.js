typeSearchIndex = [{"p":"own","l":"OwnType"}];
