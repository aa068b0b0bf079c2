const helper = () => 1;
